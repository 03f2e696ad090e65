#include "CommunityFixture.h"

#include "Common/RequestTool/RequestTool.h"

namespace zun::test {

void CommunityFixture::SetUp()
{
    ScreenFixture::SetUp();
    m_community = std::make_unique<CommunityServer>(m_mediaFolder);
    ASSERT_TRUE(m_community->start()) << "the sample community did not start: run scripts/setup";
    m_community->pointAtIt();
}

void CommunityFixture::TearDown()
{
    ScreenFixture::TearDown();
    m_community.reset();
}

nlohmann::json CommunityFixture::fetch(
    const std::string& url, const std::optional<std::map<std::string, std::string>>& form)
{
    bool done = false;
    nlohmann::json answer;
    RequestTool::getCurrentDataWithUrl(
        url, form, std::nullopt, [&](const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
            done = true;
            if (!error && result.json)
                answer = *result.json;
        });
    EXPECT_TRUE(runUntil([&] { return done; })) << url;
    return answer;
}

}
