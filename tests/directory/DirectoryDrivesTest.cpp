// The drive list: drive records, "skip_drives.txt", DriveListCache, and on Linux the
// mounts that stand for drives.
#include <gtest/gtest.h>

#include <map>

#include "directory/Directory.h"
#include "paths/Paths.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "rtl/Exception.h"
#include "support/DirectoryTestUtil.h"

#ifndef _WIN32
#include "platform/posix/MountTable.h"
#endif

namespace {

// One drive as the fake machine reports it. With answers false, the label and file system given
// here stay hidden from the caller, as for a drive with no disk in it.
struct FakeDrive {
  std::string text;
  int type;
  bool answers;  // the volume answers GetVolumeInformation
  std::string label;
  std::string fileSystem;
};

// A machine with the drives a test gives it; counts the queries made.
class FakeDrives : public platform::DriveQueries {
 public:
  // The texts come back in the order of the drives vector, and the expected records of the tests
  // rely on that order.
  std::vector<std::string> Drives() override {
    ++queries;
    std::vector<std::string> texts;
    for (const FakeDrive& d : drives) texts.push_back(d.text);
    return texts;
  }
  int DriveType(const std::string& drive) override {
    ++queries;
    return Find(drive).type;
  }
  bool VolumeInformation(const std::string& drive, std::string& label,
                         std::string& fileSystem) override {
    ++queries;
    const FakeDrive& d = Find(drive);
    // A volume that does not answer empties both outputs, so nothing is left in them from an
    // earlier drive.
    label = d.answers ? d.label : "";
    fileSystem = d.answers ? d.fileSystem : "";
    return d.answers;
  }
  // Matches the text exactly and does not count as a query itself. The reference points into the
  // drives vector, so it holds only until a test changes that vector.
  const FakeDrive& Find(const std::string& drive) {
    for (const FakeDrive& d : drives)
      if (d.text == drive) return d;
    // A question about a drive the test did not set up ends in an exception instead of a made-up
    // answer.
    throw std::runtime_error("no drive " + drive);
  }

  std::vector<FakeDrive> drives;
  // Grows by one for each call of the three overrides; DriveListCache compares it before and after
  // a listing to prove that the system was not asked.
  int queries = 0;
};

// Gives each test a temporary folder as ProgramDir, where the skip list is looked for, and a fake
// machine in place of the real drives. Both are globals that outlive a test, so they are put back
// afterwards.
class DirectoryDrivesTest : public ::testing::Test {
 protected:
  // The initializer saves ProgramDir before the body overwrites it; dir_ is declared earlier than
  // savedDir_, so its path exists by then.
  DirectoryDrivesTest() : savedDir_(ProgramDir) {
    ProgramDir = dir_.path();
    SetDriveQueries(&fake_);
  }
  // This body runs before the members are destroyed, so the directory unit lets go of fake_ and of
  // the temporary folder's path while both still exist.
  ~DirectoryDrivesTest() override {
    SetDriveQueries(nullptr);
    ProgramDir = savedDir_;
  }
  // An empty path asks for the drives instead of a folder's entries. The default leaves the cache
  // out, so a repeated call sees changes made to fake_.
  std::vector<std::string> List(int useCache = 0) {
    return FDirectory("", 0, useCache).entries.Lines();
  }
  std::string SkipFile() { return dir_ / "skip_drives.txt"; }

  ScopedDirectoryUnit unit_;
  TempDir dir_;
  std::string savedDir_;
  FakeDrives fake_;
};

// No skip list exists at first, so the listing makes one: A: (removable) and D: (CD-ROM) go into
// the file, one per line, and drop out of that same listing.
TEST_F(DirectoryDrivesTest, FirstListingPutsRemovableAndCdromDrivesOnTheSkipList) {
  fake_.drives = {{"A:", platform::kDriveRemovable, false, "", ""},
                  {"C:", platform::kDriveFixed, true, "SYSTEM", "NTFS"},
                  {"D:", platform::kDriveCdrom, false, "", ""}};
  const std::vector<std::string> expected = {"name=C:,type=hd,label=SYSTEM,file_system=NTFS"};
  EXPECT_EQ(List(), expected);
  EXPECT_EQ(ReadBytes(SkipFile()), "A:\r\nD:\r\n");

  // From now on the file decides: the same drives again, and a stick added later is listed.
  EXPECT_EQ(List(), expected);
  // E: is removable like A:, yet it is listed, because drive types fill the list only when the
  // file is first made. Its empty label becomes "Removable Media".
  fake_.drives.push_back({"E:", platform::kDriveRemovable, true, "", "FAT32"});
  EXPECT_EQ(List(), (std::vector<std::string>{
                        expected[0], "name=E:,type=hd,label=Removable Media,file_system=FAT32"}));
  EXPECT_EQ(ReadBytes(SkipFile()), "A:\r\nD:\r\n");
}

// The file is written even with nothing to put in it. Its existence is what counts: once it is
// there, a removable drive that turns up later is not added to it.
TEST_F(DirectoryDrivesTest, NoRemovableDriveGivesAnEmptySkipList) {
  fake_.drives = {{"C:", platform::kDriveFixed, true, "", "NTFS"}};
  EXPECT_EQ(List(), std::vector<std::string>{"name=C:,type=hd,label=Local Disk,file_system=NTFS"});
  EXPECT_TRUE(platform::FileExists(SkipFile()));
  EXPECT_EQ(ReadBytes(SkipFile()), "");
}

TEST_F(DirectoryDrivesTest, TypesAndDefaultLabels) {
  WriteBytes(SkipFile(), "");  // an empty list leaves out nothing
  struct Case {
    FakeDrive drive;
    const char* record;
  };
  using platform::kDriveCdrom, platform::kDriveRemote, platform::kDriveRemovable,
      platform::kDriveFixed;
  // A: and B: are "fd" even when fixed, unless they are remote ("net") or CD-ROM ("cd"), and
  // without a label they read "Floppy" whatever their type. Other drives are "hd" unless remote or
  // CD-ROM, and an empty label is filled in by type. A volume that does not answer keeps an empty
  // file_system.
  const Case cases[] = {
      {{"A:", kDriveRemovable, false, "", ""}, "name=A:,type=fd,label=Floppy,file_system="},
      {{"A:", kDriveRemote, true, "", "NTFS"}, "name=A:,type=net,label=Floppy,file_system=NTFS"},
      {{"B:", kDriveCdrom, false, "", ""}, "name=B:,type=cd,label=Floppy,file_system="},
      {{"B:", kDriveFixed, true, "BOOT", "FAT"}, "name=B:,type=fd,label=BOOT,file_system=FAT"},
      {{"D:", kDriveCdrom, true, "", "CDFS"},
       "name=D:,type=cd,label=Compact Disc,file_system=CDFS"},
      {{"N:", kDriveRemote, true, "", "NTFS"},
       "name=N:,type=net,label=Network Drive,file_system=NTFS"},
      {{"E:", kDriveRemovable, false, "", ""},
       "name=E:,type=hd,label=Removable Media,file_system="},
      {{"C:", kDriveFixed, true, "", "NTFS"}, "name=C:,type=hd,label=Local Disk,file_system=NTFS"},
      {{"R:", platform::kDriveRamdisk, true, "RAM", "FAT"},
       "name=R:,type=hd,label=RAM,file_system=FAT"},
      {{"U:", platform::kDriveUnknown, false, "", ""},
       "name=U:,type=hd,label=Local Disk,file_system="},
      {{"/media/ann/STICK", kDriveRemovable, true, "STICK", "vfat"},
       "name=/media/ann/STICK,type=hd,label=STICK,file_system=vfat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // With one drive per case and an empty skip list already in place, the listing is exactly one
    // record, even for removable and CD-ROM drives.
    fake_.drives = {c.drive};
    EXPECT_EQ(List(), std::vector<std::string>{c.record});
  }
}

TEST_F(DirectoryDrivesTest, FieldsAreEscaped) {
  WriteBytes(SkipFile(), "");
  fake_.drives = {{"C:", platform::kDriveFixed, true, "Disk {A}, #1", "NTFS"},
                  {"/media/a,b", platform::kDriveFixed, true, "", "ext4"}};
  const std::vector<std::string> records = List();
  ASSERT_EQ(records.size(), 2u);
  // A raw comma would end the field and a brace would open or close a group, so the record carries
  // substitutes: "Disk {A}, #1" is written as "Disk <A>| *1". Tokens turns them back when the
  // field is read.
  EXPECT_EQ(records[0], "name=C:,type=hd,label=Disk <A>| *1,file_system=NTFS");
  EXPECT_EQ(Tokens(records[0]).Get("label"), "Disk {A}, #1");
  EXPECT_EQ(Tokens(records[1]).Get("name"), "/media/a,b");
}

// The delimiter picks the rule. With a backslash, the drive's text may stand anywhere in the list,
// so "c:\windows" names "c:". With a slash, a whole line must match once blanks and a closing
// slash are trimmed; otherwise "/" would be found inside "/media/usb" and the root would vanish
// from the listing.
TEST_F(DirectoryDrivesTest, SkipListNamesDrives) {
  struct Case {
    const char* text;
    const char* drive;
    char delim;
    bool named;
  };
  const Case cases[] = {
      {"c:\r\n", "c:", '\\', true},
      {"d:\\\r\n", "d:", '\\', true},
      {"c:\\windows\r\n", "c:", '\\', true},  // anywhere in the text
      {"e:\r\nf:\r\n", "c:", '\\', false},
      {"", "c:", '\\', false},
      {"/media/usb\r\n", "/media/usb", '/', true},
      {"  /media/usb/ \r\n", "/media/usb", '/', true},
      {"/media/usb\r\n", "/", '/', false},  // mount points are whole lines
      {"/media/usb\r\n", "/media", '/', false},
      {"/home\r\n/\r\n", "/", '/', true},
      {"", "/", '/', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.drive);
    EXPECT_EQ(SkipListNamesDrive(c.text, c.drive, c.delim), c.named);
  }
}

TEST_F(DirectoryDrivesTest, AnExistingSkipListIsHonouredAsTheUserWroteIt) {
  fake_.drives = {{"C:", platform::kDriveFixed, true, "", "NTFS"},
                  {"D:", platform::kDriveCdrom, true, "", "CDFS"},
                  {"/", platform::kDriveFixed, true, "", "ext4"},
                  {"/data", platform::kDriveFixed, true, "", "ext4"}};
  // Upper case in the file still matches: "C:\WINDOWS" leaves out C: on Windows, and "/DATA"
  // leaves out "/data" elsewhere. The CD-ROM drive D: is listed because this file does not name
  // it.
  WriteBytes(SkipFile(), PathDelim == '\\' ? "C:\\WINDOWS\r\n" : "/DATA\n");
  std::vector<std::string> names;
  for (const std::string& record : List()) names.push_back(Tokens(record).Get("name"));
  const std::vector<std::string> expected = PathDelim == '\\'
                                                ? std::vector<std::string>{"D:", "/", "/data"}
                                                : std::vector<std::string>{"C:", "D:", "/"};
  EXPECT_EQ(names, expected);
  // The listing leaves an existing file byte for byte as it was, including its own line endings.
  EXPECT_EQ(ReadBytes(SkipFile()), PathDelim == '\\' ? "C:\\WINDOWS\r\n" : "/DATA\n");
}

TEST_F(DirectoryDrivesTest, DriveListCache) {
  fake_.drives = {{"C:", platform::kDriveFixed, true, "", "NTFS"}};
  const std::vector<std::string> first = List(0);
  EXPECT_EQ(DriveListCache, nullptr);  // only a listing with the cache fills it
  EXPECT_EQ(List(1), first);
  ASSERT_NE(DriveListCache, nullptr);

  fake_.drives.push_back({"F:", platform::kDriveFixed, true, "", "NTFS"});
  // Taken after the first cached listing, so a query made by the next one would show up as a
  // difference.
  const int queries = fake_.queries;
  EXPECT_EQ(List(1), first);
  EXPECT_EQ(fake_.queries, queries);  // answered without asking the system
  // An uncached listing sees F: but does not refresh the cache, which is why the cached listing
  // after it still answers with C: alone.
  EXPECT_EQ(List(0).size(), 2u);
  EXPECT_EQ(List(1), first);
}

TEST_F(DirectoryDrivesTest, ASkipListThatCannotBeWrittenRaises) {
  // The folder does not exist, so creating the skip list in it fails. The error reaches the caller
  // instead of a drive list, although C: itself could be listed.
  ProgramDir = dir_ / "missing\\";
  fake_.drives = {{"C:", platform::kDriveFixed, true, "", "NTFS"}};
  EXPECT_THROW(List(), EFCreateError);
}

// Runs against the real drives of the machine, so it checks the form of the records and not their
// values: four fields, name first and file_system last, where the file system may be empty. A
// machine that yields no records passes the loop; the skip list must exist even then.
TEST_F(DirectoryDrivesTest, TheSystemsOwnDrives) {
  SetDriveQueries(nullptr);
  const std::vector<std::string> records = List();
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    Tokens t(record);
    ASSERT_EQ(t.items.Count(), 4);
    EXPECT_EQ(t.items.Strings(0).rfind("name=", 0), 0u);
    EXPECT_FALSE(t.Get("name").empty());
    EXPECT_TRUE(t.Get("type") == "hd" || t.Get("type") == "cd" || t.Get("type") == "fd" ||
                t.Get("type") == "net");
    EXPECT_FALSE(t.Get("label").empty());
    EXPECT_EQ(t.items.Strings(3).rfind("file_system=", 0), 0u);
  }
  EXPECT_TRUE(platform::FileExists(SkipFile()));
}

#ifndef _WIN32
TEST(DirectoryMountTableTest, MountsThatHoldRealStorage) {
  // Lines in the form of Linux's mountinfo: device numbers, root, mount point, options, a varying
  // number of optional fields up to the lone "-", then type and source. The STICK line has two
  // such fields and the /srv/share line none, so the type cannot be found by counting from the
  // left. "\040" is an octal escape for a blank.
  const std::string table =
      "21 27 0:20 / /proc rw - proc proc rw\n"
      "23 27 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
      "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
      "28 27 8:17 / /media/ann/MY\\040STICK rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
      "29 27 0:30 / /srv/share rw - nfs4 server:/export rw\n"
      "30 27 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
      "31 27 254:0 /var/lib/x/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
      "32 27 0:40 /@home /home rw - btrfs /dev/nvme0n1p2 rw\n"
      "33 27 0:41 / /tmp rw - tmpfs tmpfs rw\n"
      "34 27 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
      "35 27 8:18 / /media/cd rw - ext4 /dev/sdb2 rw\n";
  std::vector<std::string> seen;
  // The mounts come back ordered by mount point, not in table order: /home stands after /srv/share
  // in the table but before it here. The bind of a single file on /etc/hosts is dropped, while
  // /home stays although its root is "/@home".
  for (const platform::StorageMount& m : platform::StorageMounts(table))
    seen.push_back(m.point + " " + m.type + " " + m.source + (m.network ? " net" : "") + " " +
                   std::to_string(m.major) + ":" + std::to_string(m.minor));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "/ ext4 /dev/vda 254:0",
                      "/home btrfs /dev/nvme0n1p2 0:40",
                      "/media/ann/MY STICK vfat /dev/sdb1 8:17",
                      "/media/cd ext4 /dev/sdb2 8:18",  // the later mount hides the earlier
                      "/srv/share nfs4 server:/export net 0:30",
                  }));
}
#endif

}  // namespace
