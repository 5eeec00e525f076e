#include "atomic_file.h"

#include "pdf_failure.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw PdfFailure("Cannot write " + path + ": " + why);
}

[[noreturn]] void failWithErrno(const std::string& path, int error) {
    fail(path, std::strerror(error));
}

// The temporary file next to `path`, created so that the umask applies: the
// name with a dot and six characters, as short as QSaveFile's, so that a long
// name still has room. It only has to be free: O_EXCL makes sure of that, and
// a taken one is tried again with the next number.
int createTemporary(const std::string& path, std::string& name) {
    static std::atomic<unsigned long long> counter{0};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned long long seed =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned long long>(::getpid()) << 24);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long value = seed + counter++;
        name = path + '.';
        for (int i = 0; i < 6; ++i, value /= 36)
            name += digits[value % 36];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; // another region of names
    }
    errno = EEXIST;
    return -1;
}

// A file open for writing; closed when it goes.
class OpenFile {
public:
    OpenFile(const std::string& path, int fd) : m_path(path), m_fd(fd) {}
    ~OpenFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    void write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                failWithErrno(m_path, errno);
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    void close() {
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (closed != 0)
            failWithErrno(m_path, errno);
    }

protected:
    const std::string& m_path;
    int m_fd = -1;
};

// The temporary file next to `path`; removed unless it was renamed into place.
class TemporaryFile : public OpenFile {
public:
    explicit TemporaryFile(const std::string& path) : OpenFile(path, -1) {
        m_fd = createTemporary(path, m_name);
        if (m_fd < 0)
            failWithErrno(path, errno);
    }
    ~TemporaryFile() {
        if (!m_renamed)
            ::unlink(m_name.c_str());
    }

    void keepPermissionsOf(const struct stat& replaced) {
        if (::fchmod(m_fd, replaced.st_mode & 07777) != 0)
            failWithErrno(m_path, errno);
    }

    // Renamed into place. Not flushed to the disk first: what is written here
    // is made from documents that stay as they were, and the same step makes
    // it again; the flush cost a millisecond or more on every file.
    void commit() {
        close();
        if (::rename(m_name.c_str(), m_path.c_str()) != 0)
            failWithErrno(m_path, errno);
        m_renamed = true;
    }

private:
    std::string m_name;
    bool m_renamed = false;
};

// Gathers what QPDF writes (many pieces of a few bytes each) and passes it on
// to the file in large writes; the first failure ends the writing.
class FileOutput : public Pipeline {
public:
    explicit FileOutput(OpenFile& file) : Pipeline("PDF file", nullptr), m_file(file) {
        m_buffer.reserve(capacity);
    }
    void write(unsigned char const* data, size_t length) override {
        if (m_buffer.size() + length > capacity) {
            flush();
            if (length >= capacity) {
                m_file.write(reinterpret_cast<const char*>(data), length);
                return;
            }
        }
        m_buffer.insert(m_buffer.end(), data, data + length);
    }
    void finish() override { flush(); }
    void flush() {
        m_file.write(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

private:
    static constexpr size_t capacity = 64 * 1024;

    OpenFile& m_file;
    std::vector<char> m_buffer;
};

// A device, a pipe or a socket, written in place: it cannot be replaced, and
// replacing it would destroy it (-o /dev/stdout, or /dev/null as root).
void writeInPlace(const std::string& path, const std::function<void(Pipeline& output)>& produce) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        failWithErrno(path, errno);
    OpenFile file(path, fd);
    FileOutput output(file);
    produce(output);
    output.flush();
    file.close();
}

} // namespace

void writeFileAtomically(const std::string& path, const std::function<void(Pipeline& output)>& produce) {
    struct stat named {};
    const bool exists = ::lstat(path.c_str(), &named) == 0;
    if (!exists) {
        if (errno != ENOENT)
            failWithErrno(path, errno);
    } else {
        // What the name leads to; a link that leads nowhere is replaced like a file.
        struct stat reached = named;
        const bool leadsSomewhere = !S_ISLNK(named.st_mode) || ::stat(path.c_str(), &reached) == 0;
        if (leadsSomewhere && S_ISDIR(reached.st_mode))
            failWithErrno(path, EISDIR);
        if (leadsSomewhere && !S_ISREG(reached.st_mode) && !S_ISDIR(reached.st_mode)) {
            writeInPlace(path, produce);
            return;
        }
        // A file its owner made read-only stays as it is, as QSaveFile leaves it.
        if (S_ISREG(named.st_mode) && ::access(path.c_str(), W_OK) != 0)
            failWithErrno(path, errno);
    }
    TemporaryFile file(path);
    // A replaced file keeps its permissions; a link at the name is replaced by
    // the file (renaming over a link replaces the link), never written through.
    if (exists && S_ISREG(named.st_mode))
        file.keepPermissionsOf(named);
    FileOutput output(file);
    produce(output);
    output.flush(); // whether or not the producer finished the pipeline
    file.commit();
}

void writeFileAtomically(const std::string& path, const char* data, std::size_t size) {
    writeFileAtomically(path, [&](Pipeline& output) {
        output.write(reinterpret_cast<const unsigned char*>(data), size);
        output.finish();
    });
}
