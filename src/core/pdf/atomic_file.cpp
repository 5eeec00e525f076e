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

// The temporary file next to `path`, created so that the umask applies. The
// name only has to be free: O_EXCL makes sure of that, and a taken one is
// tried again with the next number.
int createTemporary(const std::string& path, std::string& name) {
    static std::atomic<unsigned long long> counter{0};
    const unsigned long long start =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned long long>(::getpid()) << 40);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path + '.' + std::to_string((start + counter++) % 1000000000000ULL) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The open temporary file; removed unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& path) : m_path(path) {
        m_fd = createTemporary(path, m_name);
        if (m_fd < 0)
            failWithErrno(path, errno);
    }
    ~TemporaryFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_renamed)
            ::unlink(m_name.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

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

    void keepPermissionsOf(const struct stat& replaced) {
        if (::fchmod(m_fd, replaced.st_mode & 07777) != 0)
            failWithErrno(m_path, errno);
    }

    // Renamed into place. Not flushed to the disk first: what is written here
    // is made from documents that stay as they were, and the same step makes
    // it again; the flush cost a millisecond or more on every file.
    void commit() {
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (closed != 0)
            failWithErrno(m_path, errno);
        if (::rename(m_name.c_str(), m_path.c_str()) != 0)
            failWithErrno(m_path, errno);
        m_renamed = true;
    }

private:
    const std::string& m_path;
    std::string m_name;
    int m_fd = -1;
    bool m_renamed = false;
};

// Gathers what QPDF writes (many pieces of a few bytes each) and passes it on
// to the file in large writes; the first failure ends the writing.
class FileOutput : public Pipeline {
public:
    explicit FileOutput(TemporaryFile& file) : Pipeline("PDF file", nullptr), m_file(file) {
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

    TemporaryFile& m_file;
    std::vector<char> m_buffer;
};

} // namespace

void writeFileAtomically(const std::string& path, const std::function<void(Pipeline& output)>& produce) {
    struct stat existing {};
    bool replacing = false;
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            // Renaming over a link replaces the link, but the name must be free of
            // it even when this write fails: nothing is ever written through it.
            if (::unlink(path.c_str()) != 0)
                fail(path, "it is a symbolic link that cannot be removed");
        } else if (S_ISDIR(existing.st_mode)) {
            failWithErrno(path, EISDIR);
        } else {
            replacing = true;
        }
    }
    TemporaryFile file(path);
    if (replacing)
        file.keepPermissionsOf(existing);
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
