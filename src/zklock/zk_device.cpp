/*
 * Loads the encoder driver at run time, puts a C++ interface over its five C functions, and reads
 * the encoder keys from the INI file. LoadZkDriver checks the path, opens the library and hands it
 * to a DriverDevice, which looks up every function before it can be used. After that each call
 * goes straight to the driver, with flags and texts converted on the way, and the driver's result
 * codes come back unchanged for the caller to judge.
 */
#include "zklock/zk_device.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "foundation/safe_readers.h"
#include "platform/web/user_error.h"
#include "zklock/zk_card_writer.h"

namespace {

constexpr const char* kSection = "ZK";

using OpenPortFn = int (*)(int, int, short);
using ClosePortFn = int (*)(int);
using WriteCardFn = int (*)(int, int, const char*, const char*, int, short);
using ReadCardS70Fn = int (*)(char*, int, char*, int, short);
using ClearCardFn = int (*)(int, short);

short buzz(bool on) {
    return on ? 1 : 0;
}

// Text of a driver's buffer: up to the first zero, never beyond the buffer.
std::string bufferText(const std::vector<char>& buffer) {
    std::size_t n = 0;
    while (n < buffer.size() && buffer[n] != '\0') ++n;
    return std::string(buffer.data(), n);
}

struct LibraryCloser {
    void operator()(void* handle) const {
        if (handle) dlclose(handle);
    }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

class DriverDevice : public IZkDevice {
public:
    // A missing function throws from here. library_ is already built by then, so it is destroyed
    // and the library is unloaded.
    DriverDevice(LibraryHandle library, const std::string& path) : library_(std::move(library)) {
        bind(open_, "OpenPort", path);
        bind(close_, "ClosePort", path);
        bind(write_, "WriteCard", path);
        bind(read_, "ReadCardS70", path);
        bind(clear_, "ClearCard", path);
    }

    int OpenPort(int portnum, int baud, bool buzzer) override { return open_(portnum, baud, buzz(buzzer)); }
    int ClosePort(int portnum) override { return close_(portnum); }
    int WriteCard(int cardtype, int cardnum, const std::string& datetime, const std::string& carddata, int datalen,
                  bool buzzer) override {
        return write_(cardtype, cardnum, datetime.c_str(), carddata.c_str(), datalen, buzz(buzzer));
    }
    int ReadCardS70(std::string& lockInfo, std::string& recStr, bool buzzer) override {
        // One byte more than the driver is told of, and zero-filled, so a text that takes up the
        // whole size still ends in a zero.
        std::vector<char> info(kZkLockInfoSize + 1, '\0'), records(kZkRecordsSize + 1, '\0');
        const int r = read_(info.data(), kZkLockInfoSize, records.data(), kZkRecordsSize, buzz(buzzer));
        lockInfo = bufferText(info);
        recStr = bufferText(records);
        return r;
    }
    int ClearCard(int type, bool buzzer) override { return clear_(type, buzz(buzzer)); }

private:
    template <class Fn>
    void bind(Fn& fn, const char* name, const std::string& path) {
        // Fn is deduced from the member, so the aliases at the top must match the driver's real
        // signatures; dlsym looks up the name only.
        fn = reinterpret_cast<Fn>(dlsym(library_.get(), name));
        if (!fn)
            throw web::UserError("The ZK encoder driver " + path + " has no function " + name + ".",
                                 "برنامج تشغيل جهاز ZK " + path + " لا يحتوي على الدالة " + name + ".");
    }

    // Owns the library: the pointers below are valid only while it is loaded.
    LibraryHandle library_;
    OpenPortFn open_ = nullptr;
    ClosePortFn close_ = nullptr;
    WriteCardFn write_ = nullptr;
    ReadCardS70Fn read_ = nullptr;
    ClearCardFn clear_ = nullptr;
};

}  // namespace

std::unique_ptr<IZkDevice> LoadZkDriver(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty())
        throw web::UserError(
            "The ZK encoder driver is not set: enter its full path under DriverPath in section [ZK] of the program "
            "settings file.",
            "لم يتم تحديد برنامج تشغيل جهاز ZK: أدخل مساره الكامل في DriverPath بالقسم [ZK] من ملف إعدادات البرنامج.");
    const fs::path p(path);
    // Given a name without a slash, dlopen would search the library directories instead.
    if (!p.is_absolute())
        throw web::UserError("The ZK encoder driver path must be a full path: " + path,
                             "يجب أن يكون مسار برنامج تشغيل جهاز ZK مساراً كاملاً: " + path);
    std::error_code ec;
    // With ec, a path that cannot be examined is reported as not found instead of raising a
    // filesystem error.
    if (!fs::is_regular_file(p, ec))
        throw web::UserError("The ZK encoder driver was not found: " + path,
                             "لم يتم العثور على برنامج تشغيل جهاز ZK: " + path);
    // RTLD_NOW resolves the library's functions at load, so an unresolved one fails here and not
    // in the middle of a card; RTLD_LOCAL keeps its names out of other libraries' lookups.
    LibraryHandle library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        const char* why = dlerror();
        const std::string reason = why ? why : "";
        throw web::UserError("The ZK encoder driver could not be loaded: " + reason,
                             "تعذر تحميل برنامج تشغيل جهاز ZK: " + reason);
    }
    return std::make_unique<DriverDevice>(std::move(library), path);
}

TZkKeys ReadZkKeys() {
    IniFile ini(ProgramIniFile());
    TZkKeys k;
    k.DriverPath = ini.ReadStringOrWrite(kSection, "DriverPath", "");
    k.CardNo = VarAsIntSafe(db::Variant(ini.ReadStringOrWrite(kSection, "CardNo", "66")));
    // The default is "00" followed by 20, 127 and 128 in hex: 14, 7F and 80.
    k.AuthorizingData = ini.ReadStringOrWrite(kSection, "AuthorizingData", "00" + CombineintAndByte(20, 127, 128));
    k.GroupSettingData = ini.ReadStringOrWrite(kSection, "GroupSettingData", std::string("01") + "010101010101");
    return k;
}
