// Desktop notifications on Linux through sd-bus, every exchange with the bus bounded in time.
#include "platform/posix/Notifications.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdint>
#include <type_traits>

#include "platform/Process.h"

namespace platform {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kObject[] = "/org/freedesktop/Notifications";
constexpr uint64_t kReportWait = 250'000;         // µs a notification may wait on the bus
constexpr uint64_t kProbeWait = 1'000'000;        // µs the probe of ovstatus may wait
constexpr uint64_t kSilentBusPause = 60'000'000;  // µs a bus that did not answer is left alone

// sd-bus of libsystemd, loaded when the first report needs it: a scheduler that never
// reports maps none of it, nor the libraries it needs in turn.
// clang-format off
#define SD_BUS_FUNCTIONS(X)                                                          \
  X(call_async) X(close_unref) X(error_has_names_sentinel) X(is_open)                \
  X(message_append) X(message_enter_container) X(message_get_error)                  \
  X(message_is_method_error) X(message_new_method_call) X(message_read)              \
  X(message_ref) X(message_unref) X(open_user) X(process) X(slot_unref) X(wait)
// clang-format on
struct SdBus {
#define SD_BUS_MEMBER(name) decltype(&sd_bus_##name) name = nullptr;
  SD_BUS_FUNCTIONS(SD_BUS_MEMBER)
#undef SD_BUS_MEMBER
};

// The library's functions, or null when it cannot be loaded. Loaded once.
const SdBus* LoadSdBus() {
  static const SdBus* loaded = []() -> const SdBus* {
    void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static SdBus functions;
    bool complete = true;
    auto find = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      complete = complete && function;
    };
#define SD_BUS_FIND(name) find(functions.name, "sd_bus_" #name);
    SD_BUS_FUNCTIONS(SD_BUS_FIND)
#undef SD_BUS_FIND
    return complete ? &functions : nullptr;
  }();
  return loaded;
}

// The loaded library; used only once LoadSdBus has found it.
const SdBus& Sd() {
  return *LoadSdBus();
}

uint64_t Micros() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

// The answer to one call, as sd-bus hands it over.
struct Answer {
  sd_bus_message* reply = nullptr;
  bool arrived = false;
};

int OnAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* answer = static_cast<Answer*>(userdata);
  answer->reply = Sd().message_ref(reply);
  answer->arrived = true;
  return 1;
}

// One exchange with the bus that ends by a deadline (µs of the monotonic clock).
class Exchange {
 public:
  Exchange(sd_bus* bus, uint64_t deadline) : bus_(bus), deadline_(deadline) {}
  ~Exchange() { Sd().message_unref(reply_); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Sends `call` (a method call, released here) and processes the bus until its answer
  // arrives or the deadline passes. True when the method returned; its reply is then
  // reply(). False for an error answer or none, with lost() set when the bus itself
  // failed or did not answer in time.
  bool Ask(sd_bus_message* call) {
    Sd().message_unref(reply_);
    reply_ = nullptr;
    Answer answer;
    sd_bus_slot* slot = nullptr;
    uint64_t now = Micros();
    const int sent = now < deadline_
                         ? Sd().call_async(bus_, &slot, call, OnAnswer, &answer, deadline_ - now)
                         : -ETIMEDOUT;
    Sd().message_unref(call);
    // A bus that sends without end does not keep it past the deadline either.
    while (sent >= 0 && !answer.arrived) {
      int r = Sd().process(bus_, nullptr);
      now = Micros();
      if (r < 0 || now >= deadline_) break;
      if (r == 0 && (r = Sd().wait(bus_, deadline_ - now)) < 0 && r != -EINTR) break;
    }
    Sd().slot_unref(slot);
    if (!answer.arrived) {
      lost_ = true;
      return false;
    }
    reply_ = answer.reply;
    if (!Sd().message_is_method_error(reply_, nullptr)) return true;
    // sd-bus answers for a bus that went away or let the time pass.
    const sd_bus_error* error = Sd().message_get_error(reply_);
    if (Sd().error_has_names_sentinel(error, SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_DISCONNECTED,
                                      SD_BUS_ERROR_TIMEOUT, nullptr))
      lost_ = true;
    return false;
  }

  // A method call to `destination`, or null when none could be made.
  sd_bus_message* Call(const char* destination, const char* object, const char* interface,
                       const char* method) {
    sd_bus_message* call = nullptr;
    if (Sd().message_new_method_call(bus_, &call, destination, object, interface, method) < 0)
      return nullptr;
    return call;
  }

  sd_bus_message* reply() const { return reply_; }
  bool lost() const { return lost_; }

 private:
  sd_bus* bus_;
  uint64_t deadline_;
  sd_bus_message* reply_ = nullptr;
  bool lost_ = false;
};

// The connection of the reports to the session bus, and what the service said over it.
struct NotificationSession {
  sd_bus* bus = nullptr;
  bool capabilitiesKnown = false;
  bool markup = false;       // the service reads a body as markup
  uint32_t shown = 0;        // the notification on screen; 0 for none
  uint64_t silentUntil = 0;  // a bus that did not answer is not asked before this

  void Drop() {
    bus = Sd().close_unref(bus);
    capabilitiesKnown = false;
    markup = false;
  }
  // The connection, made when there is none or the last one ended; null without a bus.
  sd_bus* Connection(uint64_t deadline) {
    if (Micros() < silentUntil) return nullptr;
    if (bus) {
      // Reads what came in since the last report (a closed connection among it).
      while (Sd().process(bus, nullptr) > 0 && Micros() < deadline) {
      }
      if (Sd().is_open(bus) <= 0) Drop();
    }
    if (!bus && Sd().open_user(&bus) < 0) bus = nullptr;
    return bus;
  }
  // After an exchange: a bus that failed or did not answer is dropped and left alone.
  void After(const Exchange& exchange) {
    if (!exchange.lost()) return;
    Drop();
    silentUntil = Micros() + kSilentBusPause;
  }
};

NotificationSession& Session() {
  static NotificationSession session;
  return session;
}

// The text as a body the service shows as plain text.
std::string BodyText(const std::string& text, bool markup) {
  if (!markup) return text;
  std::string body;
  for (char c : text) {
    if (c == '&')
      body += "&amp;";
    else if (c == '<')
      body += "&lt;";
    else if (c == '>')
      body += "&gt;";
    else
      body += c;
  }
  return body;
}

// Whether the service reads bodies as markup, asked once per connection.
void LearnCapabilities(NotificationSession& session, Exchange& exchange) {
  if (session.capabilitiesKnown) return;
  sd_bus_message* call = exchange.Call(kService, kObject, kService, "GetCapabilities");
  if (!call || !exchange.Ask(call)) return;
  session.capabilitiesKnown = true;
  sd_bus_message* reply = exchange.reply();
  if (Sd().message_enter_container(reply, 'a', "s") < 0) return;
  const char* capability;
  while (Sd().message_read(reply, "s", &capability) > 0)
    if (std::string(capability) == "body-markup") session.markup = true;
}

std::string IconUri() {
  std::string path = ExecutablePath();
  path.erase(path.find_last_of('/') + 1);
  path += kNotificationIconName;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return FileUri(path);
}

}  // namespace

bool ShowNotification(const std::string& app, const std::string& body, bool critical) {
  if (!LoadSdBus()) return false;
  NotificationSession& session = Session();
  const uint64_t deadline = Micros() + kReportWait;
  sd_bus* bus = session.Connection(deadline);
  if (!bus) return false;
  Exchange exchange(bus, deadline);
  LearnCapabilities(session, exchange);
  sd_bus_message* call =
      exchange.lost() ? nullptr : exchange.Call(kService, kObject, kService, "Notify");
  const std::string icon = IconUri();
  const uint8_t urgency = critical ? 2 : 1;
  if (call && Sd().message_append(call, "susssasa{sv}i", app.c_str(), session.shown, icon.c_str(),
                                  app.c_str(), BodyText(body, session.markup).c_str(), 0, 1,
                                  "urgency", "y", urgency, -1) < 0)
    call = Sd().message_unref(call);
  uint32_t id = 0;
  const bool shown =
      call && exchange.Ask(call) && Sd().message_read(exchange.reply(), "u", &id) > 0;
  // The next report replaces this one; one that was not shown leaves the last in place.
  if (shown) session.shown = id;
  session.After(exchange);
  return shown;
}

void CloseShownNotification() {
  if (!LoadSdBus()) return;
  NotificationSession& session = Session();
  if (session.shown == 0) return;
  const uint64_t deadline = Micros() + kReportWait;
  sd_bus* bus = session.Connection(deadline);
  if (!bus) return;
  Exchange exchange(bus, deadline);
  sd_bus_message* call = exchange.Call(kService, kObject, kService, "CloseNotification");
  if (call && Sd().message_append(call, "u", session.shown) < 0) call = Sd().message_unref(call);
  if (call) exchange.Ask(call);
  session.shown = 0;
  session.After(exchange);
}

std::string NotificationServiceMissing() {
  if (!LoadSdBus()) return "libsystemd cannot be loaded";
  sd_bus* bus = nullptr;
  if (Sd().open_user(&bus) < 0) return "no session bus";
  std::string missing = "no notification service";
  {
    Exchange exchange(bus, Micros() + kProbeWait);
    constexpr char kBus[] = "org.freedesktop.DBus";
    constexpr char kBusObject[] = "/org/freedesktop/DBus";
    // The service runs, or the bus starts it when a notification is sent.
    sd_bus_message* call = exchange.Call(kBus, kBusObject, kBus, "NameHasOwner");
    if (call && Sd().message_append(call, "s", kService) < 0) call = Sd().message_unref(call);
    int owned = 0;
    if (call && exchange.Ask(call) && Sd().message_read(exchange.reply(), "b", &owned) > 0 && owned)
      missing.clear();
    call =
        missing.empty() ? nullptr : exchange.Call(kBus, kBusObject, kBus, "ListActivatableNames");
    if (call && exchange.Ask(call) &&
        Sd().message_enter_container(exchange.reply(), 'a', "s") >= 0) {
      const char* name;
      while (Sd().message_read(exchange.reply(), "s", &name) > 0)
        if (std::string(name) == kService) missing.clear();
    }
    if (exchange.lost()) missing = "the session bus does not answer";
  }
  Sd().close_unref(bus);
  return missing;
}

std::string FileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

}  // namespace platform
