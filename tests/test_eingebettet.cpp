#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "eingebettet.h"

// The built-in bytes are exactly the files of the source tree.
TEST(Eingebettet, GleichtDenQuelldateien) {
    ASSERT_FALSE(eingebettet::alle().empty());
    for (const auto& e : eingebettet::alle()) {
        std::ifstream f(std::string(QW_QUELLE) + "/eingebettet/" + std::string(e.pfad), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        EXPECT_EQ(s.str(), *eingebettet::finde(e.pfad)) << e.pfad;
    }
    EXPECT_FALSE(eingebettet::finde("gibt/es/nicht").has_value());
}
