/*
 * Fills a temporary folder by running the registered painters on several threads, then swaps it in
 * for the target. Painters enter the registry through RegisterPainter, and RunPainters works on a
 * sorted copy of it. They share one Folder, whose mutex guards the set of written paths and the
 * creation of directories.
 */
#include "tools/demodata/Folder.h"

#include "tools/demodata/ContactSheet.h"
#include "tools/demodata/ImageWriters.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace demo {

namespace fs = std::filesystem;

Folder::Folder(fs::path root) : root_(std::move(root)) {
    fs::create_directories(root_);
}

void Folder::Write(const std::string& relPath, std::string_view bytes) {
    // The test for ".." is a plain text search, so a name like "a..b.png" is refused too.
    if (relPath.empty() || relPath.front() == '/' || relPath.find("..") != std::string::npos)
        throw std::invalid_argument("Folder::Write: bad path " + relPath);
    fs::path path = root_ / relPath;
    {
        // The lock ends before the file is opened, so painters write their data in parallel. The
        // path is recorded first, so a second call with it throws even if the first write failed.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!written_.insert(relPath).second)
            throw std::logic_error("Folder::Write: written twice: " + relPath);
        fs::create_directories(path.parent_path());
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
}

void Folder::MakeDir(const std::string& relPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    fs::create_directories(root_ / relPath);
}

void Folder::WritePng(const std::string& relPath, const Canvas& c, bool withAlpha) {
    Write(relPath, EncodePng(c, withAlpha));
}

void Folder::WriteGif(const std::string& relPath, const std::vector<Canvas>& frames, bool transparent,
                      int delayCs) {
    Write(relPath, EncodeGif(frames, transparent, delayCs));
}

void Folder::WriteJpeg(const std::string& relPath, const Canvas& c, int quality) {
    Write(relPath, EncodeJpeg(c, quality));
}

namespace {

std::vector<Painter>& Registry() {
    // Built on first use, so static initialisers in other source files can register whatever order
    // they run in.
    static std::vector<Painter> painters;
    return painters;
}

} // namespace

int RegisterPainter(std::string name, std::function<void(Folder&)> paint) {
    Registry().push_back({std::move(name), std::move(paint)});
    return 0;
}

std::vector<Painter> Painters() {
    std::vector<Painter> out = Registry();
    // Registration order across source files is not fixed; sorting makes the order in which
    // painters are handed out repeatable.
    std::sort(out.begin(), out.end(), [](const Painter& a, const Painter& b) { return a.name < b.name; });
    return out;
}

void RunPainters(Folder& folder, unsigned threads) {
    std::vector<Painter> painters = Painters();
    std::atomic<size_t> next{0};
    std::mutex failMutex;
    std::exception_ptr failure;
    std::string failedName;
    auto worker = [&] {
        // The atomic increment gives each index to one thread, and a thread stops once its index
        // passes the end.
        for (size_t i; (i = next++) < painters.size();) {
            try {
                painters[i].paint(folder);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failMutex);
                // Only the first failure is kept, and the remaining painters still run. An
                // exception leaving a pool thread would end the program.
                if (!failure) {
                    failure = std::current_exception();
                    failedName = painters[i].name;
                }
            }
        }
    };
    // The calling thread works too: 8 requested threads with 3 painters become 3, two of them in
    // the pool. Zero becomes 1.
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(painters.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    // All threads are joined by now, so failure is read without the lock. Exceptions not derived
    // from std::exception pass on without the painter's name.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            throw std::runtime_error("painter " + failedName + ": " + e.what());
        }
    }
}

void WriteWorkingFolder(const fs::path& target, unsigned threads) {
    fs::path tmp = target;
    tmp += ".tmp";
    fs::remove_all(tmp);
    // the contact sheets of this run only
    fs::remove_all(ContactSheet::PathFor(tmp, "x").parent_path());
    {
        Folder folder(tmp);
        // A failing painter throws out of here, before target has been touched.
        RunPainters(folder, threads);
    }
    fs::path old = target;
    old += ".old";
    fs::remove_all(old);
    // The existing folder is moved aside first, because a rename onto a non-empty directory fails.
    // It is deleted only once the new one is in place.
    if (fs::exists(target))
        fs::rename(target, old);
    fs::rename(tmp, target);
    fs::remove_all(old);
}

} // namespace demo
