/*
 * Checks that skinFolderFor, given the bin folder of a temporary install prefix, returns bin when
 * a skin file sits there, share/quillanvero/skins when only that folder has one, and bin when
 * neither does. Each case builds both folders, optionally writes one empty .skn file, and compares
 * canonical paths.
 */
#include "app/main_window/skin_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct SkinFolderCase {
    const char* name;
    const char* skinsIn;  // folder below the prefix that gets a skin file; empty: none
    const char* expected;
};

class SkinFolderTest : public testing::TestWithParam<SkinFolderCase> {};

TEST_P(SkinFolderTest, OpensWhereTheSkinsAre) {
    const SkinFolderCase& c = GetParam();
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QDir root(prefix.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("share/quillanvero/skins")));
    // An empty skinsIn writes no skin file at all, for the NoSkinsAnywhere case.
    if (*c.skinsIn != '\0') {
        QFile skin(root.filePath(QString::fromUtf8(c.skinsIn) + QStringLiteral("/night.skn")));
        // Opening for writing is enough to create the empty skin file; it is closed when skin
        // leaves the block.
        ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
    }
    // Both sides go through canonicalPath so that symbolic links in the temporary folder and
    // trailing separators do not make equal folders compare unequal.
    const QString expected = QDir(root.filePath(QString::fromUtf8(c.expected))).canonicalPath();
    EXPECT_EQ(QDir(skinFolderFor(root.filePath(QStringLiteral("bin")))).canonicalPath(), expected);
}

INSTANTIATE_TEST_SUITE_P(Places, SkinFolderTest,
                         testing::Values(SkinFolderCase{"PortableCopy", "bin", "bin"},
                                         SkinFolderCase{"Installed", "share/quillanvero/skins",
                                                        "share/quillanvero/skins"},
                                         SkinFolderCase{"NoSkinsAnywhere", "", "bin"}),
                         [](const testing::TestParamInfo<SkinFolderCase>& info) {
                             // The case's name becomes the test name's suffix, as in
                             // Places/SkinFolderTest.OpensWhereTheSkinsAre/Installed.
                             return info.param.name;
                         });

}  // namespace
