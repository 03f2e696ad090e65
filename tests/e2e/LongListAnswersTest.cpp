// The sample community with every list rewritten to ten thousand items (lists=10000), as the
// long-lists benchmark runs it: each list the client asks for, long items or short, arrives
// through the client's request path whole, under the client's cap, with no list cut short.

#include "CommunityFixture.h"

#include "Common/RequestTool/Endpoints.h"

namespace zun::test {
namespace {

class LongListAnswersTest : public CommunityFixture {
protected:
    void SetUp() override
    {
        m_rewrite = "lists=10000";
        CommunityFixture::SetUp();
    }
};

TEST_F(LongListAnswersTest, EveryListReachesTenThousandItemsUnderTheCap)
{
    struct Case {
        const char* path;
        // Asked for the signed-in user's own.
        bool mine;
    };
    // Classes hold lists of videos, dynamics lists of comments: the longest items.
    const Case cases[] = {
        { "/Other/getClassByOrder", false },
        { "/Other/getMyDync", true },
        { "/Video/getHotVideoAPI", false },
        { "/Other/getAdvc", false },
    };
    for (const Case& c : cases) {
        auto answer = fetch(c.mine ? Endpoints::url(c.path, { { "uid", kUid } }) : Endpoints::url(c.path));
        ASSERT_TRUE(answer.is_object()) << c.path << ": no answer within the cap";
        ASSERT_TRUE(answer["body"].is_array()) << c.path;
        EXPECT_EQ(answer["body"].size(), 10000u) << c.path;
    }
    EXPECT_EQ(community().count("was cut"), 0);
}

}
}
