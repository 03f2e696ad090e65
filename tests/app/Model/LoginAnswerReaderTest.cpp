// The sign-in's answer read into its models while it is parsed gives the same models as
// mapping the whole parsed answer does, however the answer is shaped: offline messages of
// every kind of value, lists and maps where the other belongs, keys given twice, lists of
// messages at other places than a partner's, and a blank answer.

#include "Model/Login/LoginAnswerReader.h"
#include "Model/Base/BaseObject.h"
#include "Model/Login/LoginObject.h"
#include "kit/foundation/Settings.h"
#include "support/Fixture.h"

#include <nlohmann/json.hpp>
#include <string>

using nlohmann::json;
using namespace zun;

namespace {

class LoginAnswerReaderTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // Addresses of faces and chat files are joined with these, as they are for any answer.
        kit::Settings::set("mediaBaseURL", "http://media");
        kit::Settings::set("chatMediaBaseURL", "http://chat");
    }
};

TEST_F(LoginAnswerReaderTest, ReadingGivesTheModelsThatMappingTheWholeAnswerGives)
{
    struct Case {
        const char* name;
        const char* text;
        // The offline messages that the reader maps on the way.
        std::size_t messages;
    };
    const Case cases[] = {
        { "two partners",
            R"({"code":1,"message":"ok","body":{"uid":"10001","nickname":"Ann","password":"pw","message":[
                {"uid":"7","nickname":"Bo","userface":"/f.png","unReadMsgCount":"2","time":"100","msg":[
                    {"type":"text","message":"你好","time":"100"},
                    {"type":"image","url":"/c/1.png","ext":".png","time":"101","width":"20","height":10.5}]},
                {"uid":8,"nickname":null,"msg":[{"type":"audio","url":"<null>","duration":"3s","isRead":"1"}]}]}})",
            3 },
        { "values of every kind in a message",
            R"({"code":"1","body":{"uid":"3","message":[{"uid":"7","msg":[
                {"message":{"a":[1,{"b":null}],"c":"d"},"type":[1],"status":true,"uid":12.5,"time":-3,"ext":false,
                 "url":{"x":1},"width":18446744073709551615,"height":-2147483649,"path":"<null>"}]}]}})",
            1 },
        { "elements that are no maps",
            R"({"code":1,"body":{"uid":"3","message":[{"uid":"7","msg":[1,"x",null,[{"type":1}],{},true,2.5]}]}})", 7 },
        { "a list of messages given twice",
            R"({"code":1,"body":{"uid":"3","message":[{"uid":"7","msg":[{"message":"first"}],
                "msg":[{"message":"second"},{"message":"third"}]}]}})",
            3 },
        { "a list of messages, then a text under its key",
            R"({"code":1,"body":{"uid":"3","message":[{"uid":"7","msg":[{"message":"lost"}],"msg":"none"}]}})", 1 },
        { "a text, then a list of messages under its key",
            R"({"code":1,"body":{"uid":"3","message":[{"uid":"7","msg":"none","msg":[{"message":"kept"}]}]}})", 1 },
        { "the partners given twice",
            R"({"code":1,"body":{"uid":"3","message":[{"uid":"7","msg":[{"message":"a"}]},{"uid":"8","msg":[]}],
                "message":[{"uid":"9","msg":[{"message":"b"},{"message":"c"}]}]}})",
            3 },
        { "the body given twice",
            R"({"code":1,"body":{"uid":"3","message":[{"uid":"7","msg":[{"message":"a"}]}]},
                "body":{"uid":"4","message":[{"uid":"8"},{"uid":"9","msg":[{"message":"b"}]}]}})",
            2 },
        { "the body given twice, the second without partners",
            R"({"code":1,"body":{"uid":"3","message":[{"uid":"7","msg":[{"message":"a"}]}]},"body":{"uid":"4"}})", 1 },
        { "partners that are no maps, and a map of partners",
            R"({"code":1,"body":{"uid":"3","message":["7",[{"msg":[{"message":"x"}]}],null,{"uid":"8","msg":[]}]}})",
            0 },
        { "the partners as a map", R"({"code":1,"body":{"uid":"3","message":{"uid":"7","msg":[{"message":"x"}]}}})",
            0 },
        { "the body as a list", R"({"code":1,"body":[{"message":[{"uid":"7","msg":[{"message":"x"}]}]}]})", 0 },
        { "lists of messages in other places",
            R"({"code":1,"message":[{"msg":[{"type":1}]}],"body":{"uid":"3","msg":[{"type":1}],
                "message":[{"uid":"7","other":{"msg":[{"message":"x"}]},"msg":[[{"msg":[{"type":2}]}]]}]}})",
            1 },
        { "messages nested deep",
            R"({"code":1,"body":{"uid":"3","message":[{"uid":"7","msg":[{"message":[[[[{"a":[[["b"]]]}]]]]},
                {"message":"after"}]}]}})",
            2 },
        { "no partners", R"({"code":1,"body":{"uid":"3","message":[]}})", 0 },
        { "code only", R"({"code":0})", 0 },
        { "a list at the top", R"([{"body":{"message":[{"msg":[{"message":"x"}]}]}}])", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginAnswerReader reader;
        ASSERT_TRUE(json::sax_parse(std::string(c.text), &reader));
        EXPECT_EQ(reader.messagesRead(), c.messages);
        auto read = reader.answer();
        auto mapped = BaseObject::withDictionary<LoginObject>(json::parse(c.text));
        EXPECT_EQ(read->description(), mapped->description());
    }

    // A blank answer gives no event at all: the answer made from no map, as for any request.
    LoginAnswerReader blank;
    EXPECT_EQ(blank.answer()->description(), BaseObject::withDictionary<LoginObject>(json())->description());
}

}
