// Test helper standing in for the desktop's notification service (Linux): owns
// org.freedesktop.Notifications on the session bus that DBUS_SESSION_BUS_ADDRESS names and
// appends each call to the file given as first argument, one line each, tab-separated:
//   GetCapabilities
//   Notify APP REPLACES ICON SUMMARY BODY URGENCY TIMEOUT
//   CloseNotification ID
// It creates that file once it owns the name. Notify answers with the next id from 1 on;
// it says that it reads bodies as markup. With "silent" as second argument it answers no
// call at all, as a service that hangs.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string record;
bool silent = false;
uint32_t lastId = 0;

void Append(const std::string& line) {
  if (FILE* file = std::fopen(record.c_str(), "a")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
}

int Notify(sd_bus_message* call, void*, sd_bus_error*) {
  const char *app, *icon, *summary, *body;
  uint32_t replaces;
  int r = sd_bus_message_read(call, "susss", &app, &replaces, &icon, &summary, &body);
  if (r < 0) return r;
  if ((r = sd_bus_message_skip(call, "as")) < 0) return r;
  int urgency = -1;
  if ((r = sd_bus_message_enter_container(call, 'a', "{sv}")) < 0) return r;
  while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
    const char* key;
    if ((r = sd_bus_message_read(call, "s", &key)) < 0) return r;
    uint8_t value;
    if (std::string(key) == "urgency" && sd_bus_message_read(call, "v", "y", &value) > 0)
      urgency = value;
    else if ((r = sd_bus_message_skip(call, "v")) < 0)
      return r;
    sd_bus_message_exit_container(call);
  }
  sd_bus_message_exit_container(call);
  int32_t timeout;
  if ((r = sd_bus_message_read(call, "i", &timeout)) < 0) return r;
  Append(std::string("Notify\t") + app + "\t" + std::to_string(replaces) + "\t" + icon + "\t" +
         summary + "\t" + body + "\t" + std::to_string(urgency) + "\t" + std::to_string(timeout));
  if (silent) return 1;
  return sd_bus_reply_method_return(call, "u", replaces != 0 ? replaces : ++lastId);
}

int CloseNotification(sd_bus_message* call, void*, sd_bus_error*) {
  uint32_t id;
  if (int r = sd_bus_message_read(call, "u", &id); r < 0) return r;
  Append("CloseNotification\t" + std::to_string(id));
  if (silent) return 1;
  return sd_bus_reply_method_return(call, "");
}

int GetCapabilities(sd_bus_message* call, void*, sd_bus_error*) {
  Append("GetCapabilities");
  if (silent) return 1;
  return sd_bus_reply_method_return(call, "as", 2, "body", "body-markup");
}

int GetServerInformation(sd_bus_message* call, void*, sd_bus_error*) {
  if (silent) return 1;
  return sd_bus_reply_method_return(call, "ssss", "notify_service", "tests", "1", "1.2");
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", Notify, 0),
    SD_BUS_METHOD("CloseNotification", "u", "", CloseNotification, 0),
    SD_BUS_METHOD("GetCapabilities", "", "as", GetCapabilities, 0),
    SD_BUS_METHOD("GetServerInformation", "", "ssss", GetServerInformation, 0),
    SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  record = argv[1];
  silent = argc == 3 && std::string(argv[2]) == "silent";
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", kVtable, nullptr) < 0 ||
      sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0)
    return 1;
  if (FILE* file = std::fopen(record.c_str(), "a")) std::fclose(file);
  for (;;) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return 1;
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
  }
}
