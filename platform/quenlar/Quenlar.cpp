// Quenlar: turns a 3dm file of any version into an archive image of version
// 4 in memory, for the 3dm reader of the core library, which loads this
// module from its own folder and calls its two entry points:
//
//   Load(path, &handle, &size): true when the image was made; the first
//     pointer-sized word at *handle is the image's address, *size its length
//     in bytes. The image stays valid until Free(handle).
//   Free(handle): releases what Load made; false for a null handle.
//
// The rewrite is done by Node.js running convert.js (next to this source,
// with the npm package rhino3dm installed there by `npm ci`): `node` is found
// through PATH and started directly with its arguments, never through a
// shell, writes into a private temporary folder and is stopped when it runs
// longer than its time (20 s plus 10 s per MiB of input, at most 10
// minutes). Each call stands alone; calls may run on several
// threads at once. Nothing throws across the entry points.
//
// A false Load sets errno: ENOMEM when memory ran out, here or in the
// converter (an address-space limit stops Node.js before or while it reads
// the file), another code otherwise. The converter's reason is passed on to
// this program's stderr.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The converter's time: a base plus an allowance per MiB of input, at most
// kTimeLimit. A damaged small file can keep rhino3dm busy for a minute; a
// sound one of that size takes about a second.
constexpr auto kTimeLimit = std::chrono::minutes(10);
constexpr auto kBaseTime = std::chrono::seconds(20);
constexpr auto kTimePerMiB = std::chrono::seconds(10);

std::chrono::seconds TimeLimitFor(const std::string& input)
{
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(input, error);
    const auto mebibytes = static_cast<long long>(error ? 0 : bytes >> 20);
    return std::min<std::chrono::seconds>(kBaseTime + kTimePerMiB * mebibytes, kTimeLimit);
}

// What Load hands out: the image's address first, as the caller expects.
struct Image
{
    void* bytes = nullptr;
    std::size_t size = 0;
};

// The bytes of a wide path as the system takes them: UTF-8 of each code
// point, except U+DC80..U+DCFF, which stand for a byte of a name that is not
// UTF-8 and become that byte again (the wide form of such names in this
// program); false for another code point that is not a Unicode scalar value.
bool ToUtf8(const wchar_t* text, std::string& out)
{
    for (; *text; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - 0xDC00);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c < 0xE000)
                return false;
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            return false;
        }
    }
    return true;
}

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2)
                return false;
        i += length;
    }
    return true;
}

// A private folder under the temporary directory, removed with what is in it.
class TempFolder
{
public:
    TempFolder()
    {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "quenlar-XXXXXX").string();
        if (error)
            pattern = "/tmp/quenlar-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~TempFolder()
    {
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Whether the converter's messages say that memory ran out: its own
// allocation failures, V8's heap and Wasm memory, or a reservation refused
// under an address-space limit.
bool SaysOutOfMemory(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* sign : {"out of memory", "process oom", "allocation failed", "cannot allocate",
                             "failed to reserve"})
        if (text.find(sign) != std::string::npos)
            return true;
    return false;
}

// At most the last `limit` bytes of a file; empty when it cannot be read.
std::string ReadTail(const std::string& file, std::size_t limit)
{
    std::ifstream stream(file, std::ios::binary | std::ios::ate);
    if (!stream)
        return {};
    const std::streamoff size = stream.tellg();
    const std::streamoff start = size > static_cast<std::streamoff>(limit) ? size - static_cast<std::streamoff>(limit) : 0;
    stream.seekg(start);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// Runs node on convert.js with its stderr in `messages`; 0 when it exits
// with status 0 in time, else the errno Load reports.
int RunConverter(const std::string& input, const std::string& output, const std::string& messages)
{
    std::string node = "node";
    std::string script = QUENLAR_SCRIPT;
    std::string in = input;
    std::string out = output;
    char* argv[] = {node.data(), script.data(), in.data(), out.data(), nullptr};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return ENOMEM;
    int error = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, messages.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (error == 0)
        error = posix_spawnp(&pid, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return error;
    const auto deadline = std::chrono::steady_clock::now() + TimeLimitFor(input);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return ECHILD;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return ETIMEDOUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return 0;
    const std::string text = ReadTail(messages, 64 * 1024);
    std::fwrite(text.data(), 1, text.size(), stderr);
    return SaysOutOfMemory(text) ? ENOMEM : EINVAL;
}

// Reads the converter's output into the image; 0 or the errno Load reports.
int ReadWhole(const std::string& file, Image& image)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return EIO;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad() || bytes.empty())
        return EIO;
    image.bytes = std::malloc(bytes.size());
    if (!image.bytes)
        return ENOMEM;
    std::memcpy(image.bytes, bytes.data(), bytes.size());
    image.size = bytes.size();
    return 0;
}

// What Load does; 0 or the errno it reports.
int MakeImage(const wchar_t* path, void** handle, std::size_t* size)
{
    if (!path || !handle || !size)
        return EINVAL;
    std::string input;
    if (!ToUtf8(path, input) || input.empty())
        return EINVAL;
    TempFolder folder;
    if (folder.Path().empty())
        return errno == ENOMEM ? ENOMEM : EIO;
    // Node.js reads its arguments as UTF-8: a name that is not reaches it
    // through a link of a plain name in the private folder.
    if (!IsUtf8(input)) {
        std::error_code error;
        const std::string link = folder.Path() + "/input.3dm";
        std::filesystem::create_symlink(std::filesystem::absolute(input, error), link, error);
        if (error)
            return EIO;
        input = link;
    }
    const std::string output = folder.Path() + "/converted.3dm";
    auto image = std::make_unique<Image>();
    if (const int error = RunConverter(input, output, folder.Path() + "/messages.txt"))
        return error;
    if (const int error = ReadWhole(output, *image))
        return error;
    *size = image->size;
    *handle = image.release();
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool Load(const wchar_t* path, void** handle, std::size_t* size)
{
    int error = 0;
    try {
        error = MakeImage(path, handle, size);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    } catch (...) {
        error = EIO;
    }
    // Set last: the temporary folder's removal and every other clean-up
    // inside MakeImage may change errno on their way out.
    errno = error;
    return error == 0;
}

extern "C" __attribute__((visibility("default"))) bool Free(void* handle)
{
    if (!handle)
        return false;
    auto* image = static_cast<Image*>(handle);
    std::free(image->bytes);
    delete image;
    return true;
}
