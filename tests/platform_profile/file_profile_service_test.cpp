/*
 * Tests the file-backed profile service through the shared system service: missing files, in-place
 * edits that keep foreign lines, whole-section writes, refused text, and keeping permissions and
 * symbolic links. A multi-threaded test mixes the shared service with private FileProfileService
 * objects on one file. The last test drives SimulatedProfileService with failing reads and writes
 * to show that a failed store leaves the held text as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>

#include "platform/profile/document_profile_service.h"
#include "platform/profile/simulated_profile_service.h"
#include "temp_folder.h"

namespace qv::profile {
namespace {

// Built by appending: GCC 12 at -O3 takes "t" + std::to_string(...) for an
// overlapping copy (-Wrestrict).
std::string numbered(const char* prefix, int number) {
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

// Each test gets a fresh TempFolder; file_ names a path in it that exists only once a test writes
// it.
class FileProfileServiceTest : public ::testing::Test {
  protected:
    TempFolder folder_;
    std::filesystem::path file_ = folder_ / "settings.ini";
    // A reference to one service shared by every test, not a copy per fixture.
    ProfileService& profiles_ = systemProfileService();
};

TEST_F(FileProfileServiceTest, MissingFileReadsAsAbsent) {
    EXPECT_EQ(profiles_.findString(file_, "a", "k"), std::nullopt);
    EXPECT_EQ(profiles_.readString(file_, "a", "k", "fallback"), "fallback");
    EXPECT_EQ(profiles_.readSection(file_, "a"), std::nullopt);
}

TEST_F(FileProfileServiceTest, WriteCreatesTheFileAndKeepsOtherLines) {
    ASSERT_TRUE(profiles_.writeString(file_, "waveOut", "deviceId", "4294967295"));
    EXPECT_EQ(readFile(file_), "[waveOut]\ndeviceId=4294967295\n");

    writeFile(file_, "; mine\n[waveOut]\ndeviceId=1\nother = \"kept\"\n");
    // Section and key match regardless of case; the existing line is rewritten under its original
    // spelling, and the comment and other lines stay where they were.
    ASSERT_TRUE(profiles_.writeString(file_, "WAVEOUT", "DeviceID", "2"));
    EXPECT_EQ(readFile(file_), "; mine\n[waveOut]\ndeviceId=2\nother = \"kept\"\n");
    // Reading drops the spaces around '=' and the quotes around the value, so `other = "kept"`
    // reads as kept.
    EXPECT_EQ(profiles_.readString(file_, "waveout", "OTHER", ""), "kept");
}

TEST_F(FileProfileServiceTest, SectionRoundTrip) {
    writeFile(file_, "[a]\nx=1\n[b]\ny=2\n");
    // The section's old lines (x=1) are replaced by exactly these, and section b is left alone.
    ASSERT_TRUE(profiles_.writeSection(file_, "a", {"k=v", "w = u"}));
    // Section lines come back as stored, spacing kept, while the section name again matches
    // regardless of case.
    EXPECT_EQ(profiles_.readSection(file_, "A"), (std::vector<std::string>{"k=v", "w = u"}));
    EXPECT_EQ(profiles_.readString(file_, "b", "y", ""), "2");
}

// Each refused call must leave the file byte for byte as it was, which the final readFile checks.
TEST_F(FileProfileServiceTest, RefusesTextThatWouldBreakTheLines) {
    const std::string before = "[a]\nx=1\n";
    writeFile(file_, before);
    EXPECT_FALSE(profiles_.writeString(file_, "a", "x", "1\n[evil]\nk=v"));
    EXPECT_FALSE(profiles_.writeString(file_, "a]", "x", "1"));
    EXPECT_FALSE(profiles_.writeString(file_, "a", "x=y", "1"));
    EXPECT_FALSE(profiles_.writeString(file_, "a", "[x", "1"));
    EXPECT_FALSE(profiles_.writeString(file_, "a", ";x", "1"));
    EXPECT_FALSE(profiles_.writeString(file_, "a", "  ", "1"));
    // A section line may not be a header, hold a newline or be empty.
    EXPECT_FALSE(profiles_.writeSection(file_, "a", {"k=v", "[b]"}));
    EXPECT_FALSE(profiles_.writeSection(file_, "a", {"k=v\nj=w"}));
    EXPECT_FALSE(profiles_.writeSection(file_, "a", {""}));
    EXPECT_EQ(readFile(file_), before);
}

// A directory at the path makes the write fail instead of being swapped for a file.
TEST_F(FileProfileServiceTest, UnreadableFileIsNotReplaced) {
    std::filesystem::create_directory(file_);
    EXPECT_FALSE(profiles_.writeString(file_, "a", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(file_));
}

TEST_F(FileProfileServiceTest, KeepsPermissionsOfAnExistingFile) {
    writeFile(file_, "[a]\n");
    ::chmod(file_.c_str(), 0600);
    ASSERT_TRUE(profiles_.writeString(file_, "a", "k", "v"));
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    // Only the permission bits are compared; the file-type bits in st_mode are masked off.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(FileProfileServiceTest, WritesThroughASymbolicLink) {
    const auto target = folder_ / "real.ini";
    writeFile(target, "[a]\nx=1\n");
    std::filesystem::create_symlink(target, file_);
    ASSERT_TRUE(profiles_.writeString(file_, "a", "y", "2"));
    // The link itself survives the write and the new line lands in the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    EXPECT_EQ(readFile(target), "[a]\nx=1\ny=2\n");
}

// Four threads write 20 keys each over the sections s0, s1 and s2; any key overwritten by a racing
// writer reads back as "lost".
TEST_F(FileProfileServiceTest, ConcurrentWritersKeepEveryKey) {
    constexpr int kThreads = 4;
    constexpr int kKeysEach = 20;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            // Half the writers use a service object of their own: the
            // serialisation must hold across objects on one file.
            FileProfileService own;
            ProfileService& service = (t % 2 == 0) ? profiles_ : own;
            for (int k = 0; k < kKeysEach; ++k) {
                const auto key = numbered("t", t) + numbered("k", k);
                EXPECT_TRUE(service.writeString(file_, numbered("s", k % 3), key, key));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeysEach; ++k) {
            const auto key = numbered("t", t) + numbered("k", k);
            EXPECT_EQ(profiles_.readString(file_, numbered("s", k % 3), key, "lost"), key);
        }
    }
}

TEST(SimulatedProfileService, FailingStoreLeavesTheTextAlone) {
    SimulatedProfileService profiles;
    profiles.setFileText("/x.ini", "[a]\nk=1\n");
    profiles.setWritesFail(true);
    // With stores failing the write reports false and the held text is untouched.
    EXPECT_FALSE(profiles.writeString("/x.ini", "a", "k", "2"));
    EXPECT_EQ(profiles.fileText("/x.ini"), "[a]\nk=1\n");

    profiles.setWritesFail(false);
    profiles.setReadsFail(true);
    // With reads failing a write fails as well, and lookups give nothing.
    EXPECT_FALSE(profiles.writeString("/x.ini", "a", "k", "2"));
    EXPECT_EQ(profiles.findString("/x.ini", "a", "k"), std::nullopt);

    profiles.setReadsFail(false);
    // Writing to a path with no text yet creates it with a header and the key.
    EXPECT_TRUE(profiles.writeString("/y.ini", "a", "k", "2"));
    EXPECT_EQ(profiles.fileText("/y.ini"), "[a]\nk=2\n");
}

}  // namespace
}  // namespace qv::profile
