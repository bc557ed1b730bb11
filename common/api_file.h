#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// Access, share and creation values as the callers pass them; they keep the meaning of the
// classic file-open call so that the callers read the same everywhere.
inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr uint32_t FILE_SHARE_READ = 1;
inline constexpr uint32_t FILE_SHARE_WRITE = 2;
inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;
inline constexpr uint32_t TRUNCATE_EXISTING = 5;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32_t FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// One open file, measured with 64-bit lengths. It opens, measures and closes; it never reads
// or writes data itself, though handle() lets a caller do so on the open descriptor.
class clsAPIFile {
  public:
    clsAPIFile() = default;
    ~clsAPIFile();
    clsAPIFile(const clsAPIFile&) = delete;
    clsAPIFile& operator=(const clsAPIFile&) = delete;

    // An empty name re-opens the remembered one. Without FILE_FLAG_BACKUP_SEMANTICS a folder
    // does not open.
    bool OpenFile(const std::string& sFileName, uint32_t Access, uint32_t ShareMode,
                  uint32_t CreationDisposition, uint32_t Attributes);
    bool CloseFile();
    // Low 32 bits of the length as a signed number; the high 32 bits go to SizeHigh.
    int32_t FileSize(int32_t& SizeHigh) const;
    double FileSizeDouble() const;

    int handle() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    const std::string& rememberedName() const { return name_; }

  private:
    static void UnsignedToDouble(int32_t value, double& result);

    int fd_ = -1;
    std::string name_;
};

}  // namespace korvane
