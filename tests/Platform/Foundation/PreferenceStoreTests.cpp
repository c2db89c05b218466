/*
 * Exercises the preference store, the PlayerPrefs calls above it, the text conversions and the
 * standard folders with real files and environment variables. A value goes into memory first and
 * reaches the file at a save; pointing the store at its path again drops the memory, so the next
 * read parses the file. The store, the diagnostic hook and the folder settings are shared by the
 * whole process, so cases put back what they change. Failures are seen through return values and
 * through the reports the hook collects.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/FoundationDiagnostics.h"
#include "Platform/Foundation/PlatformStrings.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/Foundation/StandardFolders.h"

namespace {
std::vector<std::string> g_Reports;
void CollectReport(const char* message) { g_Reports.emplace_back(message); }

// Points the store at a file in a fresh folder for each case. The folders config/velto do not
// exist yet: a case either lets the store make them at its first save or makes them itself to
// plant a file.
class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    m_File = m_Root + "/config/velto/preferences";
    PreferenceStore::SetFilePath(m_File);
    g_Reports.clear();
    SetFoundationDiagnosticHook(&CollectReport);
  }
  void TearDown() override {
    SetFoundationDiagnosticHook(nullptr);
    // The store leaves the path before the folder is removed, so a later save cannot make the
    // folder again.
    PreferenceStore::SetFilePath("");
    std::system(("rm -rf '" + m_Root + "'").c_str());
  }
  // Drops the values in memory so the next use reads the file, as a new process would.
  void Restart() { PreferenceStore::SetFilePath(m_File); }
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The unnamed stream closes at the end of the statement, so the bytes are in the file before the
  // store looks. It makes no folders; the parent must exist.
  void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  // Names with a leading dot are skipped, "." and ".." among them, and a missing folder gives an
  // empty list. readdir promises no order, so a caller expecting several names sorts them.
  std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
      closedir(dir);
    }
    return names;
  }
  std::string m_Root, m_File;
};
}  // namespace

TEST_F(PreferenceStoreTest, ValuesSurviveARestartWithTheirTypes) {
  // Holds the characters the file format itself uses, tab and line feed, along with a backslash.
  // The zero byte is appended as a char because inside the literal it would end the text.
  const std::string awkward = std::string("tab\there\nline\\back\r") + '\0' + "nul";
  PlayerPrefs::SetString("name", "Velto");
  PlayerPrefs::SetString(awkward, awkward);
  PlayerPrefs::SetString("empty", "");
  // The smallest int is written as a difference because 2147483648 does not fit an int before the
  // minus applies.
  PreferenceStore::SetInt("level", -2147483647 - 1);
  PreferenceStore::SetFloat("volume", 0.1f);
  // No call above saves, so the values survive only if changing the path writes pending changes
  // before it drops the memory.
  Restart();
  EXPECT_EQ(PlayerPrefs::GetString("name"), "Velto");
  EXPECT_EQ(PlayerPrefs::GetString(awkward), awkward);
  EXPECT_TRUE(PreferenceStore::HasKey("empty"));
  EXPECT_EQ(PlayerPrefs::GetString("empty", "default"), "");
  int32_t level = 0;
  ASSERT_TRUE(PreferenceStore::GetInt("level", level));
  EXPECT_EQ(level, -2147483647 - 1);
  float volume = 0;
  ASSERT_TRUE(PreferenceStore::GetFloat("volume", volume));
  EXPECT_EQ(volume, 0.1f) << "floats come back exactly";
  EXPECT_EQ(PlayerPrefs::GetString("level", "default"), "default") << "not a text";
  EXPECT_EQ(PlayerPrefs::GetString("absent", "default"), "default");
  EXPECT_TRUE(g_Reports.empty());
}

TEST_F(PreferenceStoreTest, WritesReplaceTheFileAndLeaveNoTemporaries) {
  PlayerPrefs::SetString("a", "1");
  PlayerPrefs::SetString("b", "2");
  PreferenceStore::DeleteKey("a");
  EXPECT_TRUE(PlayerPrefs::Save());
  // The whole format shows here: a header line, then one line per entry with type code, key and
  // value parted by tabs. The deleted key leaves no line.
  EXPECT_EQ(ReadFile(m_File), "velto preferences 1\ns\tb\t2\n");
  EXPECT_EQ(FolderEntries(m_Root + "/config/velto"), std::vector<std::string>{"preferences"});
  struct stat info {};
  ASSERT_EQ(stat((m_Root + "/config/velto").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the settings folder is the user's alone";
  ASSERT_EQ(stat(m_File.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);

  PreferenceStore::DeleteAll();
  Restart();
  EXPECT_FALSE(PreferenceStore::HasKey("b"));
  EXPECT_TRUE(PreferenceStore::Synchronize());
}

TEST_F(PreferenceStoreTest, UnreadableFileIsKeptAsideAndReadableEntriesKept) {
  std::system(("mkdir -p '" + m_Root + "/config/velto'").c_str());
  // Two entries are damaged, a q and an i whose values are no numbers. The last lacks its line
  // feed but is complete, so it counts as readable.
  WriteFile(m_File, "velto preferences 1\ns\tgood\tvalue\nq\tbad\tline\ni\tnumber\tx12\ns\tlast\tno line feed");
  // The file is read at this first use, not when SetUp set the path, which is why a file planted
  // afterwards is found.
  EXPECT_EQ(PlayerPrefs::GetString("good"), "value");
  EXPECT_EQ(PlayerPrefs::GetString("last"), "no line feed");
  EXPECT_FALSE(PreferenceStore::HasKey("bad"));
  EXPECT_FALSE(PreferenceStore::HasKey("number"));
  // Two bad lines make one report: it is about the file, not the line.
  ASSERT_EQ(g_Reports.size(), 1u);
  EXPECT_NE(g_Reports[0].find("kept as '" + m_File + ".unreadable'"), std::string::npos) << g_Reports[0];
  EXPECT_NE(ReadFile(m_File + ".unreadable").find("q\tbad\tline"), std::string::npos);
  Restart();
  EXPECT_EQ(PlayerPrefs::GetString("good"), "value") << "the readable part was written back";

  // The entry below the wrong header is well formed, so only the header can be the reason to
  // refuse it. The name ending in .unreadable is taken by now, so this file is kept under the next
  // one, .unreadable.2.
  WriteFile(m_File, "something else entirely\ns\tk\tv\n");
  Restart();
  EXPECT_FALSE(PreferenceStore::HasKey("k")) << "a file of unknown format is not trusted";
  EXPECT_NE(ReadFile(m_File + ".unreadable").find("q\tbad\tline"), std::string::npos) << "the first stays";
  EXPECT_EQ(ReadFile(m_File + ".unreadable.2"), "something else entirely\ns\tk\tv\n");
}

TEST_F(PreferenceStoreTest, RecoveryAndLeftTemporariesNeverLeaveTheStoreWithoutItsFile) {
  // What a process killed while it saved leaves: its temporary files, empty or partly written.
  std::system(("mkdir -p '" + m_Root + "/config/velto'").c_str());
  // Six letters or digits after the dot is the shape mkstemp gives its names; leftovers of that
  // shape are removed when the store loads, while other neighbours stay.
  WriteFile(m_File + ".a1B2c3", "");
  WriteFile(m_File + ".Zz9Yy8", "velto prefer");
  WriteFile(m_File + ".unreadable.note", "kept");  // not a temporary name
  WriteFile(m_File, "velto preferences 1\ns\tgood\tvalue\nq\tbad\n");
  EXPECT_EQ(PlayerPrefs::GetString("good"), "value");
  std::vector<std::string> entries = FolderEntries(m_Root + "/config/velto");
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries,
            (std::vector<std::string>{"preferences", "preferences.unreadable", "preferences.unreadable.note"}));
  // The original is kept under a second name before the cleaned file replaces it, so the
  // store's own name never stands empty: the cleaned file and the original are both whole.
  EXPECT_EQ(ReadFile(m_File), "velto preferences 1\ns\tgood\tvalue\n");
  EXPECT_EQ(ReadFile(m_File + ".unreadable"), "velto preferences 1\ns\tgood\tvalue\nq\tbad\n");
}

TEST_F(PreferenceStoreTest, FileThatCannotBeReadIsNeverOverwritten) {
  // Opening a folder for reading can succeed, but reading from it fails, so this is a file that
  // exists with unknown contents, unlike a missing one. The entry inside shows later that nothing
  // was cleared away.
  std::system(("mkdir -p '" + m_File + "/inside'").c_str());  // a folder where the file belongs
  PlayerPrefs::SetString("k", "v");
  EXPECT_EQ(PlayerPrefs::GetString("k"), "v") << "the value stays in memory";
  ASSERT_EQ(g_Reports.size(), 1u);
  // rfind from position 0 tests the beginning only, which leaves the system's reason after it free
  // to vary.
  EXPECT_EQ(g_Reports[0].rfind("Failed to read preferences file '" + m_File + "'", 0), 0u) << g_Reports[0];
  EXPECT_FALSE(PreferenceStore::Synchronize());
  EXPECT_EQ(FolderEntries(m_File), std::vector<std::string>{"inside"});
  EXPECT_EQ(FolderEntries(m_Root + "/config/velto"), std::vector<std::string>{"preferences"})
      << "no temporary file is left behind";
}

TEST_F(PreferenceStoreTest, FailedWriteKeepsValuesReportsAndRetries) {
  WriteFile(m_Root + "/config", "a file where the settings folder belongs");
  PlayerPrefs::SetString("k", "v");
  EXPECT_EQ(PlayerPrefs::GetString("k"), "v");
  EXPECT_FALSE(PreferenceStore::Synchronize());
  ASSERT_EQ(g_Reports.size(), 1u);
  EXPECT_EQ(g_Reports[0].rfind("Failed to write preferences file '" + m_File + "'", 0), 0u) << g_Reports[0];
  // The change stays marked as unsaved after the failure; that mark lets the next Synchronize
  // write it without a new Set.
  EXPECT_TRUE(PreferenceStore::HasUnsavedChanges());
  std::remove((m_Root + "/config").c_str());
  EXPECT_TRUE(PreferenceStore::Synchronize()) << "the unsaved change is written once the way is clear";
  Restart();
  EXPECT_EQ(PlayerPrefs::GetString("k"), "v");
}

// Each stored object keeps its type code, in memory and through the file, and the getters
// follow it: any integer reads as an int (64-bit ones cut to 32 bits, booleans as 0 or 1), only
// floats and doubles as a float, only texts as a text.
TEST_F(PreferenceStoreTest, GettersFollowTheStoredTypeCode) {
  PreferenceStore::SetInt("int", -7);
  // 4294967301 needs 33 bits; its low 32 bits are 5, the value GetInt must return.
  PreferenceStore::SetInt64("long", (int64_t(1) << 32) + 5);
  PreferenceStore::SetBool("bool", true);
  PreferenceStore::SetFloat("float", 2.5f);
  PreferenceStore::SetDouble("double", 0.1);
  PreferenceStore::SetString("text", "12");
  // One stored object and what each getter makes of it. The defaults 99, -1 and "none" differ from
  // every stored value, so seeing one means the getter refused the type or found no key.
  struct Row {
    const char* key;
    char code;
    int32_t asInt;       // GetInt with default 99
    float asFloat;       // GetFloat with default -1
    const char* asText;  // GetString with default "none"
  };
  const Row rows[] = {{"int", 'i', -7, -1.0f, "none"},    {"long", 'q', 5, -1.0f, "none"},
                      {"bool", 'c', 1, -1.0f, "none"},    {"float", 'f', 99, 2.5f, "none"},
                      {"double", 'd', 99, 0.1f, "none"},  {"text", 's', 99, -1.0f, "12"},
                      {"absent", '\0', 99, -1.0f, "none"}};
  for (int pass = 0; pass < 2; ++pass) {
    for (const Row& row : rows) {
      EXPECT_EQ(PreferenceStore::GetTypeCode(row.key), row.code) << row.key << " pass " << pass;
      EXPECT_EQ(PlayerPrefs::GetInt(row.key, 99), row.asInt) << row.key << " pass " << pass;
      EXPECT_EQ(PlayerPrefs::GetFloat(row.key, -1.0f), row.asFloat) << row.key << " pass " << pass;
      EXPECT_EQ(PlayerPrefs::GetString(row.key, "none"), row.asText) << row.key << " pass " << pass;
    }
    Restart();  // the second pass reads everything back from the file
  }
  EXPECT_TRUE(g_Reports.empty());
}

TEST_F(PreferenceStoreTest, AtSignsInKeysNameTheSamePreferenceAsUnderscores) {
  EXPECT_TRUE(PlayerPrefs::SetInt("a@b", 5));
  EXPECT_EQ(PlayerPrefs::GetInt("a_b", 0), 5);
  EXPECT_TRUE(PlayerPrefs::HasKey("a_b"));
  EXPECT_FALSE(PreferenceStore::HasKey("a@b")) << "the store itself holds the mapped key";
  // Both characters are mapped, not just the first: "@@" is stored as "__".
  EXPECT_TRUE(PlayerPrefs::SetString("@@", ""));
  EXPECT_TRUE(PlayerPrefs::HasKey("__")) << "an empty text is a value too";
  PlayerPrefs::DeleteKey("a_b");
  EXPECT_FALSE(PlayerPrefs::HasKey("a@b"));
  // Text that is not UTF-8 becomes the platform's empty text.
  EXPECT_TRUE(PlayerPrefs::SetString("bytes", "ok\xff"));
  EXPECT_TRUE(PlayerPrefs::HasKey("bytes"));
  // The entry exists, so the default is not used, and one bad byte empties the whole text: the
  // "ok" before it is not kept.
  EXPECT_EQ(PlayerPrefs::GetString("bytes", "default"), "");
}

TEST_F(PreferenceStoreTest, ChangesReachTheFileOnlyWhenSaved) {
  PlayerPrefs::SetInt("score", 10);
  PlayerPrefs::SetFloat("volume", 0.5f);
  EXPECT_EQ(PlayerPrefs::GetInt("score", 0), 10) << "visible at once";
  struct stat info {};
  EXPECT_NE(stat(m_File.c_str(), &info), 0) << "nothing is written at a change";
  EXPECT_TRUE(PreferenceStore::HasUnsavedChanges());
  EXPECT_TRUE(PlayerPrefs::Save());
  EXPECT_FALSE(PreferenceStore::HasUnsavedChanges());
  EXPECT_EQ(ReadFile(m_File), "velto preferences 1\ni\tscore\t10\nf\tvolume\t0.5\n");
  PlayerPrefs::SetInt("score", 11);
  PlayerPrefs::DeleteKey("volume");
  // Neither the new score nor the deletion has touched the file yet.
  EXPECT_EQ(ReadFile(m_File), "velto preferences 1\ni\tscore\t10\nf\tvolume\t0.5\n");
  PlayerPrefs::SetInt("score", 10);  // back to the saved value: still a change to save
  EXPECT_TRUE(PlayerPrefs::Save());
  EXPECT_EQ(ReadFile(m_File), "velto preferences 1\ni\tscore\t10\n");
}

// A process killed while it saves leaves the old file, complete, and no partial file beside it:
// a child saves a first generation of a large store, then, with its file-size limit below the
// store's size, saves the next one, and the limit's signal kills it in the middle of the write.
TEST_F(PreferenceStoreTest, AProcessKilledWhileSavingLeavesTheOldFileComplete) {
  constexpr int kKeys = 20000;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves by _exit or by the signal, so it never runs TearDown, which would remove the
  // folder the parent still has to examine. The exit codes 2 to 4 tell the parent which
  // preparation failed.
  if (child == 0) {
    for (int k = 0; k < kKeys; ++k) PreferenceStore::SetInt("key" + std::to_string(k), 1);
    if (!PreferenceStore::Synchronize()) _exit(2);
    struct stat info {};
    if (stat(m_File.c_str(), &info) != 0) _exit(3);
    // The second generation replaces 1 by 2, equally long, so its file would be as large as the
    // first and must cross the limit halfway. Going past it raises SIGXFSZ, which ends the process
    // by default.
    const rlimit limit{rlim_t(info.st_size / 2), rlim_t(info.st_size / 2)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
    for (int k = 0; k < kKeys; ++k) PreferenceStore::SetInt("key" + std::to_string(k), 2);
    PreferenceStore::Synchronize();
    _exit(0);  // not reached: the write is cut by the signal
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

  // The folder is listed before Restart and the first read, because loading removes leftover
  // temporaries and would hide one.
  EXPECT_EQ(FolderEntries(m_Root + "/config/velto"), std::vector<std::string>{"preferences"})
      << "no partial temporary file is left";
  Restart();
  int wrong = 0;
  // The default -1 makes a missing key count as wrong, just like a 2 from the unfinished
  // generation.
  for (int k = 0; k < kKeys; ++k) wrong += PlayerPrefs::GetInt("key" + std::to_string(k), -1) != 1;
  EXPECT_EQ(wrong, 0) << "every key of the first generation";
  EXPECT_TRUE(g_Reports.empty()) << (g_Reports.empty() ? "" : g_Reports[0]);
}

TEST(PlatformStrings, ConversionsNeverFailAndRefuseMalformedText) {
  // The first four rows are well-formed UTF-8 and pass unchanged. The last four are malformed and
  // give empty text as a whole: the readable "cut" is dropped with the unfinished character after
  // it.
  const struct {
    const char* text;
    const char* platform;
  } cases[] = {{"Velto", "Velto"},
               {"", ""},
               {"caf\xc3\xa9", "caf\xc3\xa9"},
               {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
               {"\xc0\xaf", ""},
               {"\xed\xa0\x80", ""},
               {"\xf4\x90\x80\x80", ""},
               {"cut\xe2\x82", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(CStringToNSString(c.text), c.platform) << c.text;
    EXPECT_EQ(StringToNSString(c.text), c.platform) << c.text;
    const std::string platform = c.text;
    EXPECT_EQ(NSStringToString(&platform), c.platform) << c.text;
  }
  EXPECT_EQ(CStringToNSString(nullptr), "");
  EXPECT_EQ(CreateNSString(nullptr), "");
  EXPECT_EQ(NSStringToString(nullptr), "");
  // The length 3 carries the zero byte through; a conversion that went by the terminator would
  // return just "a".
  EXPECT_EQ(StringToNSString(std::string("a\0b", 3)), std::string("a\0b", 3)) << "every character counts";
  EXPECT_EQ(PlayerPrefsKey("@a@"), "_a_");
  EXPECT_EQ(DuplicateCString(nullptr), nullptr);
  char* copy = DuplicateCString("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "copy");
  // The copy belongs to the caller and comes from malloc, so it is released with free, not delete.
  std::free(copy);
}

TEST_F(PreferenceStoreTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 10; ++i) {
        const std::string key = "t" + std::to_string(t) + "k" + std::to_string(i);
        // No two threads share a key (t2k7 belongs to thread 2), so each must read back its own
        // value at once, and all 40 must still be there after the restart.
        PlayerPrefs::SetString(key, key);
        EXPECT_EQ(PlayerPrefs::GetString(key), key);
      }
    });
  for (std::thread& w : writers) w.join();
  Restart();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 10; ++i) {
      const std::string key = "t" + std::to_string(t) + "k" + std::to_string(i);
      EXPECT_EQ(PlayerPrefs::GetString(key), key);
    }
}

namespace {
// Sets an environment variable for one scope and restores it after.
class ScopedEnvironment {
 public:
  // The old value is copied because setenv may invalidate the pointer getenv returned. A null
  // value unsets the variable for the scope.
  ScopedEnvironment(const char* name, const char* value) : m_Name(name) {
    const char* old = std::getenv(name);
    m_Had = old != nullptr;
    if (old) m_Old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnvironment() {
    // The flag tells a variable that was unset from one that was empty: the first is removed
    // again, not left behind as an empty value.
    if (m_Had)
      setenv(m_Name.c_str(), m_Old.c_str(), 1);
    else
      unsetenv(m_Name.c_str());
  }

 private:
  std::string m_Name, m_Old;
  bool m_Had = false;
};
}  // namespace

TEST(StandardFolders, FollowTheXdgVariablesAndFallBackBelowHome) {
  ScopedEnvironment home("HOME", "/home/player");
  {
    // The trailing slash must not double in the result.
    ScopedEnvironment config("XDG_CONFIG_HOME", "/xdg/config/");
    ScopedEnvironment data("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(GetApplicationConfigDirectory(), "/xdg/config/velto");
    EXPECT_EQ(EngineGetDocumentsDirectory(), "/xdg/data/velto");
  }
  {
    ScopedEnvironment config("XDG_CONFIG_HOME", "relative/config");
    // Unset is the other way into the fallback, beside the relative value above.
    ScopedEnvironment data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(GetApplicationConfigDirectory(), "/home/player/.config/velto") << "relative values are ignored";
    EXPECT_EQ(EngineGetDocumentsDirectory(), "/home/player/.local/share/velto");
    SetDocumentsDirectoryOverride("/somewhere/else");
    EXPECT_EQ(EngineGetDocumentsDirectory(), "/somewhere/else");
    // An empty path lifts the override. It is not tied to this scope as the variables are, so
    // without this line it would reach later cases.
    SetDocumentsDirectoryOverride("");
  }
}

TEST(StandardFolders, EachGameHasItsOwnSettingsFolderWhenItsIdentifierIsAPlainName) {
  ScopedEnvironment config("XDG_CONFIG_HOME", "/xdg/config");
  ScopedEnvironment data("XDG_DATA_HOME", "/xdg/data");
  EXPECT_TRUE(SetApplicationIdentity("com.velto.battle"));
  EXPECT_EQ(GetApplicationConfigDirectory(), "/xdg/config/velto/com.velto.battle");
  EXPECT_EQ(EngineGetDocumentsDirectory(), "/xdg/data/velto") << "documents have per-product folders below";
  // Each name fails in its own way: a step to the parent, a slash, a leading dot, a space, an
  // empty part between dots. A refusal also drops the identity accepted before, so the path falls
  // back to the common folder instead of keeping com.velto.battle.
  for (const char* refused : {"../other", "a/b", ".hidden", "a b", "com..x"}) {
    EXPECT_FALSE(SetApplicationIdentity(refused)) << refused;
    EXPECT_EQ(GetApplicationConfigDirectory(), "/xdg/config/velto") << refused;
  }
  // Empty is accepted and means no game folder. It also clears the identity for the case below,
  // whose expected path has none.
  EXPECT_TRUE(SetApplicationIdentity(""));
  EXPECT_EQ(GetApplicationConfigDirectory(), "/xdg/config/velto");
}

TEST(StandardFolders, DefaultPreferenceFileIsInTheSettingsFolder) {
  ScopedEnvironment config("XDG_CONFIG_HOME", "/xdg/config");
  // An empty path returns the store to its default, which follows the settings folder and so the
  // variable set just above.
  PreferenceStore::SetFilePath("");
  EXPECT_EQ(PreferenceStore::GetFilePath(), "/xdg/config/velto/preferences");
}
