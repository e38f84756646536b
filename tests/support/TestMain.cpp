#include <QCoreApplication>
#include <gtest/gtest.h>

// Qt's SQL drivers want an application object; the tests run without a window.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
