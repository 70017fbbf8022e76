/*
 * Checks how a manager picks the stored configuration that best fits the ports present now. The
 * fixture builds the ports and the configuration "Now"; each test adds candidates through Make,
 * then calls ChooseConfiguration or CompareWith and looks at the result. The candidates live in
 * the manager's own list, so the order in which a test makes them is the order of that list. One
 * test pins the counts of the comparison, a table pins the order of its keys, and the last two
 * cover the current configuration, auto select and the creation of a new configuration.
 */
#include "tests/engine/midi/ConfigFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace QV;

// Ports P1, P2, P3 are present; X1, X2 are not. "Now" is the configuration built from the
// present ports; a candidate's counts against it are (not detected n, missing from now a,
// of now's ports missing from the candidate b).
class ChooseConfigurationTest : public ::testing::Test {
protected:
    ChooseConfigurationTest() {
        for (const char* name : {"P1 port", "P2 port", "P3 port"}) {
            capture.AddPort(name, true, false);
        }
        manager.Init(TRUE);
        for (const char* name : {"P1 port", "P2 port", "P3 port", "X1 port", "X2 port"}) {
            auto* pPort = new CWindowsMidiPort(manager.m_pPorts, name);
            pPort->m_bOutput = TRUE;
            pPort->m_bExternal = TRUE;
            // The first letter of the name decides: "P1 port" counts as detected, "X1 port" does
            // not.
            pPort->m_bDetected = name[0] == 'P';
            pPort->m_bNew = FALSE;
        }
        // Comes last because Make looks the ports up by name, so they have to be in the manager's
        // list already.
        now = Make("Now", {"P1 port", "P2 port"});
    }

    // Builds a configuration with one connection per entry of ports, in that order; a name given
    // twice gives two connections to the same port. Each name must be one of the fixture's five
    // ports.
    CMidiDeviceConfig* Make(const std::string& name, std::vector<std::string> ports) {
        auto* pConfig = new CMidiDeviceConfig(manager.m_pConfigs, name, FALSE);
        int n = 0;
        for (const std::string& port : ports) {
            // A device of its own for each connection, so that two can share a port.
            auto* pDevice = new CMidiDevice(
                manager.m_pDevices, name + " device " + std::to_string(n++), FALSE, nullptr);
            new CMidiDeviceConnection(pConfig->GetConnections(), manager.m_pPorts->FindByName(port),
                                      pDevice);
        }
        return pConfig;
    }

    // The members are destroyed from the bottom up, so the manager goes first, while the capture
    // back end is still installed and alive.
    CCaptureMidiBackend capture;
    CScopedMidiBackends useCapture{{&capture}};
    CMidiDeviceConfigManager manager;
    CMidiDeviceConfig* now = nullptr;
};

TEST_F(ChooseConfigurationTest, CountsOfTheComparison) {
    // P3 stands here twice on purpose: a counts connections, not distinct ports, so P3, P3 and X1
    // give 3 although just two port names are missing from "Now".
    CMidiDeviceConfig* pConfig = Make("A", {"P1 port", "P3 port", "P3 port", "X1 port"});
    int n = 0, a = 0, b = 0, s = 0;
    pConfig->CompareWith(now, n, a, b, s, FALSE);
    EXPECT_EQ(1, n); // X1
    EXPECT_EQ(3, a); // P3 twice and X1
    EXPECT_EQ(1, b); // P2
    EXPECT_EQ(0, s);
}

struct ChooseCase {
    const char* what;
    std::vector<std::pair<const char*, std::vector<std::string>>> configs; // in list order
    const char* expected;                                                  // null: none
};

class ChooseCases : public ChooseConfigurationTest,
                    public ::testing::WithParamInterface<ChooseCase> {};

// Passes no current configuration and forbids creating one, so the result can come from nothing
// but the comparison of the candidates.
TEST_P(ChooseCases, BestFitOnTheKeysInOrder) {
    const ChooseCase& c = GetParam();
    for (const auto& [name, ports] : c.configs) {
        Make(name, ports);
    }
    CMidiDeviceConfig* pChosen = manager.ChooseConfiguration(now, nullptr, FALSE);
    if (c.expected == nullptr) {
        // The name is streamed when the check fails, and then pChosen is not null.
        EXPECT_EQ(nullptr, pChosen) << pChosen->m_strName;
    } else {
        ASSERT_NE(nullptr, pChosen);
        EXPECT_EQ(c.expected, pChosen->m_strName);
    }
}

// The keys are compared in the order b, a, n, and a later key counts when the earlier ones are
// equal. In the third case MissesP2 has b1 a0 n0 and HasBoth b0 a2 n2: HasBoth wins on b alone. A
// and C appear in both orders, so the winner must not depend on which one the list holds first.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseCases,
    ::testing::Values(
        ChooseCase{"exact match wins over a near one",
                   {{"Near", {"P1 port"}}, {"Exact", {"P1 port", "P2 port"}}},
                   "Exact"},
        ChooseCase{"two exact matches are ambiguous",
                   {{"One", {"P2 port", "P1 port"}}, {"Two", {"P1 port", "P2 port"}}},
                   nullptr},
        ChooseCase{
            "fewer of the present ports missing (b) comes first",
            {{"MissesP2", {"P1 port"}}, {"HasBoth", {"P1 port", "P2 port", "X1 port", "X2 port"}}},
            "HasBoth"},
        ChooseCase{"worse on a is not taken for a smaller n",
                   {{"A", {"P1 port", "P2 port", "X1 port"}},             // b0 a1 n1
                    {"B", {"P1 port", "P2 port", "P3 port", "P3 port"}}}, // b0 a2 n0
                   "A"},
        ChooseCase{"a better best is not marked tied by a worse candidate",
                   {{"A", {"P1 port", "P2 port", "X1 port"}},                        // b0 a1 n1
                    {"C", {"P1 port", "P2 port", "P3 port", "P3 port", "X1 port"}}}, // b0 a3 n1
                   "A"},
        ChooseCase{"smaller a takes it on equal b",
                   {{"C", {"P1 port", "P2 port", "P3 port", "P3 port", "X1 port"}},
                    {"A", {"P1 port", "P2 port", "X1 port"}}},
                   "A"},
        ChooseCase{"on equal b and a, fewer not detected",
                   {{"Gone", {"P1 port", "P2 port", "X1 port"}},     // b0 a1 n1
                    {"Present", {"P1 port", "P2 port", "P3 port"}}}, // b0 a1 n0
                   "Present"},
        ChooseCase{
            "equal on all four keys is a tie",
            {{"X1", {"P1 port", "P2 port", "X1 port"}}, {"X2", {"P1 port", "P2 port", "X2 port"}}},
            nullptr}),
    [](const ::testing::TestParamInfo<ChooseCase>& info) {
        // Test names may hold letters, digits and underscores, so the index is used instead of the
        // text in what. Inserting a row renames the cases behind it.
        return "Case" + std::to_string(info.index);
    });

TEST_F(ChooseConfigurationTest, CurrentAndAutoSelect) {
    CMidiDeviceConfig* pNear = Make("Near", {"P1 port"});
    CMidiDeviceConfig* pExact = Make("Exact", {"P1 port", "P2 port"});
    // The current configuration stands when it fits exactly.
    EXPECT_EQ(pExact, manager.ChooseConfiguration(now, pExact, FALSE));
    // "Near" lacks P2 (b is 1), so being the current one does not save it from the exact match.
    EXPECT_EQ(pExact, manager.ChooseConfiguration(now, pNear, FALSE));
    // Without auto select the current one stands without comparing.
    manager.SetAutoSelect(FALSE);
    EXPECT_EQ(pNear, manager.ChooseConfiguration(now, pNear, FALSE));
    // Auto select is still off here, but with no current configuration to keep, the comparison
    // runs all the same.
    EXPECT_EQ(pExact, manager.ChooseConfiguration(now, nullptr, FALSE));
}

// X1 and X2 tie with b0 a1 n1, and the old newly detected one is worse with b2, so nothing is
// chosen and the last argument, TRUE, has a configuration created.
TEST_F(ChooseConfigurationTest, CreateReplacesTheNewlyDetectedConfiguration) {
    Make("X1", {"P1 port", "P2 port", "X1 port"});
    Make("X2", {"P1 port", "P2 port", "X2 port"});
    Make(CMidiDeviceConfigManager::kNewlyDetectedName, {"X1 port"}); // replaced, not kept
    CMidiDeviceConfig* pCreated = manager.ChooseConfiguration(now, nullptr, TRUE);
    ASSERT_NE(nullptr, pCreated);
    EXPECT_EQ(CMidiDeviceConfigManager::kNewlyDetectedName, pCreated->m_strName);
    int nNamed = 0;
    for (const CMidiDeviceConfig* p : *manager.m_pConfigs) {
        nNamed += p->m_strName == CMidiDeviceConfigManager::kNewlyDetectedName;
        EXPECT_NE(CMidiDeviceConfigManager::kTemporaryName, p->m_strName);
    }
    EXPECT_EQ(1, nNamed);
    int n = 0, a = 0, b = 0, s = 0;
    pCreated->CompareWith(now, n, a, b, s, FALSE);
    // Counts are not negative, so a sum of 0 means that all three are 0: the created configuration
    // has the same ports as "Now".
    EXPECT_EQ(0, n + a + b);
}

} // namespace
