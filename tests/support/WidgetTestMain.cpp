#include "app/VelmoraApplication.h"

#include <gtest/gtest.h>

// Widget tests run inside the program's own application object, so that an error thrown
// by an event handler meets the same handling as in the program.
int main(int argc, char** argv)
{
    velmora::VelmoraApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
