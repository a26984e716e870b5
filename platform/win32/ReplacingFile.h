// ReplacingFile: writes a file all or nothing.
//
// The bytes go to a new temporary file beside the target (same folder, name
// ".<target name>.XXXXXX", the target's name cut where that would pass the
// folder's limit on a name's length); Commit closes it, checking the close, and renames
// it over the target in one step. What stood at the target's name (a regular
// file, a symbolic link, a FIFO) is replaced, never written through: a link's
// target stays untouched and nothing waits for a FIFO's reader. A device node
// at the target's name is refused (the file does not open): replacing one
// would remove it from the system, and writing into it is not a file. Until Commit succeeds the
// target is as it was; a ReplacingFile destroyed without a successful Commit
// removes its temporary file. The temporary file is locked (an open file
// description's write lock) for as long as it is open, so that a later
// process can tell a killed writer's leftover from a writer's file
// (RemoveAbandoned). The new file gets the permissions a newly
// created file gets (0666 less the umask). The temporary file is listed
// (TemporaryFiles.h): a stopped process removes it, and once the process is
// stopping neither a new ReplacingFile opens nor a Commit renames (ECANCELED).
//
// Paths are narrow (UTF-8, or any bytes: they are passed to the system as
// they are). One object is used by one thread; nothing throws except
// std::bad_alloc. Every failure is also recorded as the thread's last file
// write error (FileWriteError.h), for callers that only see a false.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

class ReplacingFile
{
public:
    // Creates the temporary file; IsOpen() tells whether that worked (the
    // folder missing or not writable, an empty target name, a device node or
    // a folder at the target's name give false).
    explicit ReplacingFile(std::string target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // False once any write failed (a full disk, a file-size limit); later
    // writes then do nothing and Commit fails.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    bool Good() const { return IsOpen() && !m_failed; }

    // Flushes, closes and renames over the target; true only when every write,
    // the close and the rename succeeded. Afterwards the object is closed.
    bool Commit();
    // Gives up: closes and removes the temporary file; the target is unchanged.
    void Abandon();

    const std::string& Target() const { return m_target; }

    // Removes the temporary files that writers of `target` killed before
    // they could remove them (SIGKILL, the out-of-memory killer), and
    // nothing else: a file goes only when its name is one this class gives
    // the target's temporary files, it is a regular file of this user with
    // one name, nobody holds its lock (its writer is gone: the system drops
    // the lock with the process), and it begins with `signature` or, when
    // shorter, with a beginning of it (what the writer writes first). On a
    // file system without locks nothing goes. Returns how many went.
    static int RemoveAbandoned(const std::string& target, std::string_view signature);
    // The system's error (errno) of the first failure, 0 while there is none.
    // A folder at the target's name gives EISDIR, a device node EEXIST (it is
    // not replaced).
    int Error() const { return m_error; }

private:
    // Keeps the first failure's error and records it as the thread's last
    // file write error (FileWriteError.h).
    void Fail(int error);

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    bool m_failed = false;
    int m_error = 0;
};

// An output stream over a ReplacingFile, for writers that speak to a
// std::ostream: Open makes the temporary file, Commit flushes the stream's
// buffer and renames over the target. A failed write sets the stream's bad
// bit and makes Commit fail; a stream destroyed without Commit leaves the
// target as it was.
class ReplacingFileStream : public std::ostream
{
public:
    ReplacingFileStream();
    ~ReplacingFileStream() override;

    // False when the temporary file cannot be made (see ReplacingFile).
    bool Open(std::string target);
    bool IsOpen() const { return m_file && m_file->IsOpen(); }
    // True only when every write, the close and the rename succeeded.
    bool Commit();
    int Error() const { return m_file ? m_file->Error() : 0; }

private:
    class Buffer : public std::streambuf
    {
    public:
        explicit Buffer(ReplacingFileStream& owner);
        bool Flush();

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        ReplacingFileStream& m_owner;
        std::vector<char> m_bytes;
    };

    std::unique_ptr<ReplacingFile> m_file;
    Buffer m_buffer;
};
