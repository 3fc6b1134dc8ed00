#pragma once
// One folder mounted twice through FUSE, as two computers mount one NAS: sshfs
// over a local sftp-server on its standard input and output, so no network
// is involved. Tests skip with the reason when the machine offers no FUSE.

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <string>

namespace archive_test {

class ShareMounts {
 public:
  // Mounts `real` at `first` and at `second` (both made here).
  ShareMounts(const std::filesystem::path& real, const std::filesystem::path& first,
              const std::filesystem::path& second)
      : first_(first), second_(second) {
    namespace fs = std::filesystem;
    const char* sftp_server = "/usr/lib/openssh/sftp-server";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "/dev/fuse is missing or not usable here";
      return;
    }
    if (::access(sftp_server, X_OK) != 0) {
      reason_ = "no sftp-server (Debian package openssh-sftp-server)";
      return;
    }
    fs::create_directories(first);
    fs::create_directories(second);
    // sshfs runs its ssh command with ssh's arguments; this one ignores them.
    const fs::path wrapper = real.parent_path() / "sftp-over-stdio";
    std::ofstream(wrapper) << "#!/bin/sh\nexec " << sftp_server << "\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    for (const fs::path& point : {first, second}) {
      QProcess sshfs;
      sshfs.start(QStringLiteral("sshfs"),
                  {QStringLiteral("-o"),
                   QStringLiteral("ssh_command=%1,dir_cache=no,attr_timeout=0,entry_timeout=0")
                       .arg(QString::fromStdString(wrapper.string())),
                   QStringLiteral("share:") + QString::fromStdString(real.string()),
                   QString::fromStdString(point.string())});
      if (!sshfs.waitForFinished(30'000) || sshfs.exitStatus() != QProcess::NormalExit ||
          sshfs.exitCode() != 0) {
        reason_ = "sshfs could not mount a FUSE share here (Debian package sshfs): " +
                  sshfs.readAllStandardError().toStdString() + sshfs.errorString().toStdString();
        return;
      }
      mounted_ += 1;
    }
  }
  ~ShareMounts() {
    const std::filesystem::path points[] = {first_, second_};
    for (int n = 0; n < mounted_; ++n) {
      QProcess::execute(QStringLiteral("fusermount3"),
                        {QStringLiteral("-u"), QString::fromStdString(points[n].string())});
    }
  }
  ShareMounts(const ShareMounts&) = delete;
  ShareMounts& operator=(const ShareMounts&) = delete;

  // Empty when both mounts stand.
  const std::string& unavailable() const { return reason_; }

 private:
  std::filesystem::path first_;
  std::filesystem::path second_;
  int mounted_ = 0;
  std::string reason_;
};

}  // namespace archive_test
