// The class registry refuses a second class under a stored name that is already taken.
#include "platform/core/Object.h"

#include <gtest/gtest.h>

namespace {

const CRuntimeClass g_registryClashWithObject{"CObject", 1, nullptr, RUNTIME_CLASS(CObject)};

} // namespace

TEST(ObjectRegistryDeathTest, SecondClassUnderATakenNameStopsTheProgram) {
    EXPECT_DEATH(CRuntimeClassRegistrar{&g_registryClashWithObject},
                 "Two run-time classes are registered under the name \"CObject\"");
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
}

TEST(ObjectRegistry, RegisteringTheSameClassAgainChangesNothing) {
    const CRuntimeClassRegistrar again(RUNTIME_CLASS(CObject));
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
}
