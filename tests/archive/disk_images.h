#pragma once
// A small disk of a file system that USB disks, cards and Windows computers
// use, made in a file and mounted for one test: exFAT (exfatprogs to make it,
// exfat-fuse on a loop device to mount it), FAT32 (dosfstools; the kernel's
// vfat on a loop device where the machine allows it, else fusefat) and NTFS
// (ntfs-3g, with Windows' naming rules). Where the machine cannot, the reason
// says why and the test skips. The mount and the loop device go with the
// object, also when the test fails; a loop device is made to go by itself
// once nothing holds it, should the test process die.

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace archive_test {

enum class DiskKind { ExFat, Fat32, Ntfs };

inline const char* disk_kind_name(DiskKind kind) {
  switch (kind) {
    case DiskKind::ExFat: return "exFAT";
    case DiskKind::Fat32: return "FAT32";
    case DiskKind::Ntfs: return "NTFS";
  }
  return "?";
}

class DiskImage {
 public:
  // Makes a disk of `kind` in `work`/disk.img and mounts it at `work`/disk.
  DiskImage(DiskKind kind, const std::filesystem::path& work)
      : image_(work / "disk.img"), point_(work / "disk") {
    std::filesystem::create_directories(point_);
    if (::geteuid() != 0) {
      reason_ = "mounting a disk image needs root here";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "/dev/fuse is missing or not usable here";
      return;
    }
    switch (kind) {
      case DiskKind::ExFat:
        if (make("mkfs.exfat", "exfatprogs", {}) && attach_loop() &&
            run("mount.exfat-fuse", "exfat-fuse", {loop_path_, point_.string()})) {
          mounted_ = true;
        }
        break;
      case DiskKind::Fat32:
        if (!make("mkfs.vfat", "dosfstools", {"-F", "32"})) break;
        if (attach_loop() && run("mount", "mount", {"-t", "vfat", "-o", "utf8", loop_path_, point_.string()})) {
          mounted_ = true;
          break;
        }
        detach_loop();
        reason_.clear();
        // The kernel's vfat is not there (a container): the FUSE driver.
        if (run("fusefat", "fusefat", {"-o", "rw+", image_.string(), point_.string()})) {
          mounted_ = true;
          ascii_names_only_ = true;
        }
        break;
      case DiskKind::Ntfs:
        if (make("mkntfs", "ntfs-3g", {"-F", "-Q"}) &&
            run("ntfs-3g", "ntfs-3g", {"-o", "windows_names", image_.string(), point_.string()})) {
          mounted_ = true;
        }
        break;
    }
    if (mounted_ && !is_mount_point()) {
      mounted_ = false;
      reason_ = std::string(disk_kind_name(kind)) + ": the mount helper ended, but nothing is mounted";
    }
  }

  ~DiskImage() {
    if (mounted_) {
      const QString point = QString::fromStdString(point_.string());
      if (QProcess::execute(QStringLiteral("umount"), {point}) != 0) {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), point});
      }
    }
    // The FUSE driver lets the device go as it ends; the loop device then
    // goes by itself. Waited for, within a bound, so the next test finds it free.
    detach_loop();
  }
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  // Empty when the disk is mounted.
  const std::string& unavailable() const { return reason_; }
  const std::filesystem::path& point() const { return point_; }
  // fusefat, the FUSE FAT driver, takes names of ASCII only; FAT itself and
  // the kernel's vfat take any.
  bool ascii_names_only() const { return ascii_names_only_; }
  // Why a whole archive cannot be kept there, beyond a run or two of small
  // files: fusefat refuses some reads inside a file that has grown (EPERM),
  // which SQLite takes for a disk I/O error. Empty where it can.
  std::string no_index_reason() const {
    return ascii_names_only_ ? "the kernel's vfat cannot be mounted here, and fusefat (the FUSE FAT "
                               "driver Debian has) fails reads inside a grown file with EPERM, "
                               "which the archive index cannot live with"
                             : std::string();
  }

 private:
  static std::string find(const std::string& tool) {
    return QStandardPaths::findExecutable(QString::fromStdString(tool),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")})
        .toStdString();
  }

  bool run(const std::string& tool, const std::string& package, const std::vector<std::string>& args) {
    const std::string path = find(tool);
    if (path.empty()) {
      reason_ = tool + " is not installed (Debian package " + package + ")";
      return false;
    }
    QStringList arguments;
    for (const std::string& arg : args) arguments << QString::fromStdString(arg);
    QProcess process;
    process.start(QString::fromStdString(path), arguments);
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
      reason_ = tool + " failed here: " + process.readAllStandardError().toStdString() +
                process.errorString().toStdString();
      return false;
    }
    return true;
  }

  bool make(const std::string& tool, const std::string& package, std::vector<std::string> args) {
    std::filesystem::remove(image_);
    const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ::ftruncate(fd, kDiskBytes) == 0;
    if (fd >= 0) ::close(fd);
    if (!sized) {
      reason_ = "cannot make the disk image " + image_.string();
      return false;
    }
    args.push_back(image_.string());
    return run(tool, package, args);
  }

  // A free loop device on the image that detaches itself once its last user
  // (the FUSE driver, or this object) closes it.
  bool attach_loop() {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
      reason_ = std::string("no loop devices here: /dev/loop-control: ") + std::strerror(errno);
      return false;
    }
    const int image = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
    // Other processes take loop devices too: a device taken meanwhile is skipped.
    for (int attempt = 0; attempt < 8 && loop_fd_ < 0 && image >= 0; ++attempt) {
      const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
      if (number < 0) break;
      const std::string path = "/dev/loop" + std::to_string(number);
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) break;
      if (::ioctl(fd, LOOP_SET_FD, image) != 0) {
        ::close(fd);
        continue;
      }
      loop_info64 info{};
      info.lo_flags = LO_FLAGS_AUTOCLEAR;
      std::strncpy(reinterpret_cast<char*>(info.lo_file_name), image_.c_str(), LO_NAME_SIZE - 1);
      (void)::ioctl(fd, LOOP_SET_STATUS64, &info);
      loop_fd_ = fd;
      loop_path_ = path;
    }
    if (image >= 0) ::close(image);
    ::close(control);
    if (loop_fd_ < 0) reason_ = "no free loop device here";
    return loop_fd_ >= 0;
  }

  void detach_loop() {
    if (loop_fd_ < 0) return;
    ::close(loop_fd_);
    loop_fd_ = -1;
    const std::string backing =
        "/sys/block/" + loop_path_.substr(loop_path_.rfind('/') + 1) + "/loop/backing_file";
    for (int wait = 0; wait < 100 && ::access(backing.c_str(), F_OK) == 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  bool is_mount_point() const {
    struct stat point {};
    struct stat parent {};
    return ::stat(point_.c_str(), &point) == 0 &&
           ::stat(point_.parent_path().c_str(), &parent) == 0 && point.st_dev != parent.st_dev;
  }

  static constexpr off_t kDiskBytes = 64 << 20;  // FAT32 needs some 33 MiB at least

  std::filesystem::path image_;
  std::filesystem::path point_;
  int loop_fd_ = -1;
  std::string loop_path_;
  std::string reason_;
  bool mounted_ = false;
  bool ascii_names_only_ = false;
};

}  // namespace archive_test
