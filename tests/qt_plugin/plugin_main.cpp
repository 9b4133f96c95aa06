// The tests run in a Qt application whose plugin path leads to the build tree's plugin
// directory only (its imageformats/ holds the MAG plugin), so the plugin under test is
// the one just built.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    QCoreApplication::setLibraryPaths({QStringLiteral(KORUMI_QT_PLUGIN_DIR)});
    return RUN_ALL_TESTS();
}
