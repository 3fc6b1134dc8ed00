#include "archive/shared_file_system.h"

#include <cstdint>

namespace pixhoard {

std::optional<std::string> shared_file_system_type(long f_type) {
  // Magic numbers from <linux/magic.h> and the file systems' own sources; not
  // every one is in the headers a build machine has.
  struct Kind {
    std::uint32_t magic;
    const char* name;
  };
  static constexpr Kind kShared[] = {
      {0x6969, "NFS"},          {0x517B, "SMB"},         {0xFF534D42, "CIFS"},
      {0xFE534D42, "SMB2"},     {0x65735546, "FUSE"},    {0x5346414F, "AFS"},
      {0x6B414653, "AFS"},      {0x00C36400, "Ceph"},    {0x01021997, "9p"},
      {0x73757245, "Coda"},     {0x564C, "NCP"},         {0x7461636F, "OCFS2"},
      {0x01161970, "GFS2"},     {0x0BD00BD0, "Lustre"},  {0x47504653, "GPFS"},
      {0x19830326, "BeeGFS"},   {0xAAD7AAEA, "PanFS"},
  };
  const auto type = static_cast<std::uint32_t>(f_type);
  for (const Kind& kind : kShared) {
    if (kind.magic == type) return std::string(kind.name);
  }
  return std::nullopt;
}

}  // namespace pixhoard
