// Tests of how the store and the scan cache replace their files: flushed to disk around the
// rename, with the old file's permissions, through symbolic links, and with the temporaries of
// writes that never finished removed. The flushes are seen by standing in for fsync() and
// rename() in this test program, each passing the call on to the C library.
#include "services/local_store/files.hpp"
#include "services/local_store/scan_cache.hpp"
#include "services/local_store/store.hpp"
#include "test_support/temp_home.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace larkspur::services::local_store {
namespace {

// One fsync() or rename() made while recording.
struct FileCall {
    // The function name, "fsync" or "rename", as the fsync() and rename() defined below record it.
    std::string call;
    std::string path;  // the file or folder; for a rename, the old name
    std::string to;    // the new name of a rename
    bool operator==(const FileCall&) const = default;
};

// Prints a call as, for example, "rename(a -> b)" or "fsync(/x)", so gtest shows mismatching call
// lists readably.
std::ostream& operator<<(std::ostream& out, const FileCall& call) {
    return out << call.call << "(" << call.path << (call.to.empty() ? "" : " -> " + call.to) << ")";
}

// Guards g_recording and g_calls, which the fsync() and rename() below touch from whatever thread
// calls them.
std::mutex g_calls_mutex;
// Off outside start_recording and stop_recording, so the writes that prepare a test leave no calls
// behind.
bool g_recording = false;
std::vector<FileCall> g_calls;

void record(FileCall call) {
    const std::lock_guard lock(g_calls_mutex);
    if (g_recording) g_calls.push_back(std::move(call));
}

// Reads the /proc/self/fd link of the descriptor for the path it refers to; readlink writes no
// terminating null, so the returned length bounds the text, and a failure gives an empty path.
std::string path_of(int fd) {
    char path[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return length < 0 ? std::string() : std::string(path, static_cast<std::size_t>(length));
}

// Looks the symbol up with RTLD_NEXT, skipping this program's own definition, so the calls below
// reach the C library's function.
template <class Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace
}  // namespace larkspur::services::local_store

// Records the descriptor's path before passing the call on; the library's fsync is looked up once,
// on first use, and kept in a static.
extern "C" int fsync(int fd) {
    using larkspur::services::local_store::path_of;
    larkspur::services::local_store::record({.call = "fsync", .path = path_of(fd), .to = ""});
    static const auto next = larkspur::services::local_store::next_definition<int (*)(int)>("fsync");
    return next(fd);
}

// Records the old and new names before renaming; replace_file calls ::rename, so its rename passes
// through here, while flush_folder's folder fsync passes through the function above.
extern "C" int rename(const char* from, const char* to) noexcept {
    larkspur::services::local_store::record({.call = "rename", .path = from, .to = to});
    static const auto next =
        larkspur::services::local_store::next_definition<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

namespace larkspur::services::local_store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A single schema with no fields, enough for save_cached_scan to write a file.
const std::vector<ContainerSchema> kSchemas{{.database = "d", .container = "c", .sampled_docs = 1, .fields = {}}};
// The scan cache file's path is derived from this endpoint through scan_cache_path.
const std::string kEndpoint = "https://acct.documents.azure.com:443/";

// The two kinds of file written, each by one of its operations.
struct Writer {
    const char* what;
    std::function<fs::path()> path;
    std::function<void()> write;
};

// The store is written by pushing a recent value, the scan cache by saving kSchemas under
// kEndpoint.
const Writer kWriters[] = {
    {"the store", [] { return store_path(); },
     [] {
         push_recent_value("e", {"v", "k"});
     }},
    {"the scan cache", [] { return scan_cache_path(kEndpoint); }, [] { save_cached_scan(kEndpoint, kSchemas); }},
};

// Sorted, so listings compare equal whatever order the directory yields them in.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Four octal digits, such as "0640", so a failure shows the mode in its familiar form.
std::string octal(fs::perms permissions) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(permissions));
    return text;
}

using test_support::read_file;
using test_support::write_file;

class FileReplacement : public test_support::TempHomeTest {
 protected:
    // A test that stops early through ASSERT still turns recording off here, so no later test
    // collects calls.
    void TearDown() override { stop_recording(); }

    // Clears calls left by any earlier recording before turning it on.
    static void start_recording() {
        const std::lock_guard lock(g_calls_mutex);
        g_calls.clear();
        g_recording = true;
    }
    static std::vector<FileCall> stop_recording() {
        const std::lock_guard lock(g_calls_mutex);
        g_recording = false;
        // Moves the list out; start_recording clears the moved-from vector before it is used
        // again.
        return std::move(g_calls);
    }
};

TEST_F(FileReplacement, TheNewFileAndThenItsFolderAreFlushedToDisk) {
    for (const Writer& writer : kWriters) {
        writer.write();  // the folder exists from here on, so paths can be made canonical
        // Resolved, because path_of reports the path behind the descriptor with symbolic links
        // already followed, and any link in the temporary home would otherwise make the paths
        // differ.
        const fs::path file = fs::canonical(writer.path());
        start_recording();
        writer.write();
        const std::vector<FileCall> calls = stop_recording();
        // Exactly three calls: nothing else in one write calls fsync or rename while recording.
        ASSERT_EQ(calls.size(), 3u) << writer.what << ": " << ::testing::PrintToString(calls);
        // The temporary's name ends in a random number, so it is taken from the first call.
        const std::string temporary = calls[0].path;
        EXPECT_TRUE(temporary.starts_with(file.string() + ".tmp-")) << writer.what << ": " << temporary;
        // The order is the guarantee: the temporary's bytes reach the disk before the rename, and
        // the folder, which holds the new name, is flushed after it.
        EXPECT_EQ(calls, (std::vector<FileCall>{{"fsync", temporary, ""},
                                                {"rename", temporary, file.string()},
                                                {"fsync", file.parent_path().string(), ""}}))
            << writer.what;
    }
}

TEST_F(FileReplacement, TheReplacedFileKeepsItsPermissions) {
    for (const Writer& writer : kWriters) {
        // 0664 grants group write, which a umask of 022 would strip from the mode given to open();
        // fchmod applies the old mode without the umask, so it survives.
        for (const fs::perms kept : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
            writer.write();
            // Set after the first write, so the second write is the one that must carry the mode
            // over.
            fs::permissions(writer.path(), kept);
            writer.write();
            EXPECT_EQ(octal(fs::status(writer.path()).permissions()), octal(kept)) << writer.what;
        }
    }
}

TEST_F(FileReplacement, ASymbolicLinkIsWrittenThroughAndStaysALink) {
    // A folder outside the app folder holds the link targets, so writes through a link land away
    // from the store's own folder.
    const fs::path elsewhere = m_home.root() / "dotfiles";
    fs::create_directories(elsewhere);
    const struct {
        const char* what;
        fs::path link_text;
        fs::path target;
    } cases[] = {
        {"relative link", fs::path("..") / ".." / "dotfiles" / "history.json", elsewhere / "history.json"},
        {"absolute link", elsewhere / "kept.json", elsewhere / "kept.json"},
        {"link to a link", "second-link", elsewhere / "history.json"},
    };
    // Each case starts from an empty app folder holding only the link at store_path, with its
    // target removed.
    for (const auto& c : cases) {
        fs::remove_all(app_folder());
        fs::create_directories(app_folder());
        fs::create_symlink(c.link_text, store_path());
        // The link at store_path names "second-link", a relative path resolved in the app folder,
        // which in turn leads to the target, so two links are followed.
        if (c.link_text == "second-link") fs::create_symlink(elsewhere / "history.json", app_folder() / "second-link");
        fs::remove(c.target);

        push_recent_value("e", {"v", "k"});  // a missing target is made
        push_recent_value("e", {"w", "k"});  // an existing one replaced
        ASSERT_TRUE(fs::is_symlink(store_path())) << c.what;
        // The link still holds its original text, so the rename replaced the target, not the link.
        EXPECT_EQ(fs::read_symlink(store_path()), c.link_text) << c.what;
        // Newest value first and both kept, so the second write read what the first wrote through
        // the link.
        EXPECT_EQ(recent_values_for("e"), (std::vector<Entry>{{"w", "k"}, {"v", "k"}})) << c.what;
        EXPECT_EQ(read_file(c.target), read_file(store_path())) << c.what;
        // The temporary is made beside the final target and renamed onto it, so none may remain in
        // the target's folder.
        EXPECT_EQ(
            std::ranges::count_if(names_in(elsewhere),
                                  [](const std::string& name) { return name.find(".tmp-") != std::string::npos; }),
            0)
            << c.what << ": no temporary left beside the target";
    }

    // An unreadable target is kept aside beside itself, and the link still leads to the store.
    write_file(elsewhere / "history.json", "not a store");
    // Drops the link of the last case and points a fresh absolute link at a file that is not a
    // store.
    fs::remove(store_path());
    fs::create_symlink(elsewhere / "history.json", store_path());
    push_recent_value("e", {"v", "k"});
    EXPECT_TRUE(fs::is_symlink(store_path()));
    // Only the new value: the unreadable content was not merged into the new store.
    EXPECT_EQ(recent_values_for("e"), (std::vector<Entry>{{"v", "k"}}));
    const auto names = names_in(elsewhere);
    // The kept file lies beside the target, not beside the link, since move_aside follows links as
    // replace_file does.
    const auto aside = std::ranges::find_if(
        names, [](const std::string& name) { return name.starts_with("history.json.unreadable-"); });
    ASSERT_NE(aside, names.end()) << ::testing::PrintToString(names);
    EXPECT_EQ(read_file(elsewhere / *aside), "not a store");
}

TEST_F(FileReplacement, StaleTemporariesOfTheFileAloneAreRemovedBeforeTheNextWrite) {
    for (const Writer& writer : kWriters) {
        writer.write();
        const fs::path folder = writer.path().parent_path();
        const std::string name = writer.path().filename().string();
        // Sets an entry's modification time back by the given age on the same file clock the stale
        // check compares with.
        const auto age = [&](const std::string& entry, std::chrono::seconds seconds) {
            fs::last_write_time(folder / entry, fs::file_time_type::clock::now() - seconds);
        };
        const std::vector<std::string> removed = {name + ".tmp-123", name + ".tmp-18446744073709551615"};
        const std::vector<std::string> kept = {
            name + ".tmp-456",       // too young: another running copy may be writing it
            name + ".tmp-12a",       // not our pattern
            name + ".tmp-",          //
            name + ".tmp-1.bak",     //
            "x" + name + ".tmp-7",   // another file's
            name + ".unreadable-5",  // kept aside for the user
            "notes.txt",             //
        };
        for (const std::string& entry : removed) write_file(folder / entry, "partial");
        for (const std::string& entry : kept) write_file(folder / entry, "mine");
        // Named like a temporary and aged below, but a folder, so the regular-file check keeps it.
        fs::create_directory(folder / (name + ".tmp-99"));             // a folder, not a temporary
        // Checked with symlink_status, so this link is not followed to the regular notes.txt and
        // is kept.
        fs::create_symlink("notes.txt", folder / (name + ".tmp-98"));  // a link, not a temporary
        // Two minutes exceeds the one-minute stale age, so these two go.
        for (const std::string& entry : removed) age(entry, 2min);
        // Ten seconds is under it, so the "456" temporary stays for its age alone; the others are
        // aged too, so only their names keep them.
        for (const std::string& entry : kept) age(entry, entry == name + ".tmp-456" ? 10s : 2min);
        age(name + ".tmp-99", 2min);

        // This write removes the stale temporaries before writing its own, which it renames onto
        // the file.
        writer.write();
        std::vector<std::string> expected = kept;
        // Everything kept plus the file itself, the link and the folder; the two aged temporaries
        // are absent.
        expected.insert(expected.end(), {name, name + ".tmp-98", name + ".tmp-99"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(folder), expected) << writer.what;
        // Kept entries are not only present but untouched.
        for (const std::string& entry : kept)
            EXPECT_EQ(read_file(folder / entry), "mine") << writer.what << " " << entry;
        // Cleared so the next writer's listing starts without this writer's entries.
        fs::remove_all(app_folder());
    }
}

}  // namespace
}  // namespace larkspur::services::local_store
