#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lookup/http/MetaRefresh.h"

namespace morvane {
namespace {

TEST(ParseRefreshContent, ReadsTheFormsBrowsersRead) {
    struct Case {
        int line;
        std::string_view content;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {__LINE__, "0; url=/next", "/next"},
        {__LINE__, "0;URL=/next", "/next"},
        {__LINE__, "  5 ;  Url = /next", "/next"},
        {__LINE__, "10; url=/next", "/next"},
        {__LINE__, "010; url=/next", "/next"},
        {__LINE__, "10.9; url=/next", "/next"},  // the fraction is ignored, as browsers do
        {__LINE__, "0, url=/next", "/next"},
        {__LINE__, "0 url=/next", "/next"},
        {__LINE__, "0;/next", "/next"},
        {__LINE__, "0; url='/a?b=1'; ignored", "/a?b=1"},
        {__LINE__, "0; url=\"/a b\"", "/a b"},
        {__LINE__, "0; url='/open", "/open"},
        {__LINE__, "0; url=/next  ", "/next"},
        {__LINE__, "0; urlx=/next", "urlx=/next"},  // no "url=": the rest is the address
        {__LINE__, "0; url /next", "url /next"},
        {__LINE__, "0; url=http://shop.example/p?a=1;b=2", "http://shop.example/p?a=1;b=2"},
        {__LINE__, "11; url=/next", std::nullopt},
        {__LINE__, "99999999999999999999; url=/next", std::nullopt},
        {__LINE__, "0", std::nullopt},
        {__LINE__, "0;", std::nullopt},
        {__LINE__, "0; url=", std::nullopt},
        {__LINE__, "0; url=''", std::nullopt},
        {__LINE__, "", std::nullopt},
        {__LINE__, "; url=/next", std::nullopt},
        {__LINE__, "-1; url=/next", std::nullopt},
        {__LINE__, "0x; url=/next", std::nullopt},
        {__LINE__, ".5; url=/next", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseRefreshContent(c.content), c.want);
    }
}

TEST(FindMetaRefresh, OnlyInTheHead) {
    struct Case {
        int line;
        std::string_view html;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {__LINE__, "<html><head><meta http-equiv=\"refresh\" content=\"0; url=/x\"></head></html>", "/x"},
        {__LINE__, "<META HTTP-EQUIV='Refresh' CONTENT='0;URL=/x'>", "/x"},
        {__LINE__, "<meta http-equiv=refresh content=0;url=/x>", "/x"},
        {__LINE__, "<meta content=\"0; url=/x\" http-equiv=\"refresh\"/>", "/x"},
        {__LINE__, "<meta\nhttp-equiv = \" refresh \"\ncontent = \"3;url=/x?a=1&amp;b=2\">", "/x?a=1&b=2"},
        {__LINE__, "<!DOCTYPE html><?xml x?><title>a <meta> b</title><meta http-equiv=refresh content='0;url=/x'>",
         "/x"},
        {__LINE__, "<meta charset=utf-8><link rel=icon href=/i><meta http-equiv=refresh content='0;url=/日本'>",
         "/日本"},
        {__LINE__, "<meta http-equiv=refresh content='60;url=/slow'><meta http-equiv=refresh content='0;url=/x'>",
         "/x"},
        {__LINE__, "<script>if (a<b) document.write('<meta http-equiv=refresh content=0;url=/js>')</script>",
         std::nullopt},
        {__LINE__, "<!-- <meta http-equiv=refresh content='0;url=/c'> -->", std::nullopt},
        {__LINE__, "<head></head><meta http-equiv=refresh content='0;url=/x'>", std::nullopt},
        {__LINE__, "<body><meta http-equiv=refresh content='0;url=/x'>", std::nullopt},
        {__LINE__, "<div>x</div><meta http-equiv=refresh content='0;url=/x'>", std::nullopt},
        {__LINE__, "<meta http-equiv=refresh content='11;url=/x'>", std::nullopt},
        {__LINE__, "<meta name=refresh content='0;url=/x'>", std::nullopt},
        {__LINE__, "<meta http-equiv=refresh>", std::nullopt},
        {__LINE__, "<meta http-equiv=refresh content='0;url=/x'", "/x"},
        {__LINE__, "<meta http-equiv=\"refresh\" content=\"0;url=/x", "/x"},
        {__LINE__, "<!-- never closed <meta http-equiv=refresh content='0;url=/x'>", std::nullopt},
        {__LINE__, "<script><meta http-equiv=refresh content='0;url=/x'>", std::nullopt},
        {__LINE__, "< meta http-equiv=refresh content='0;url=/x'>", std::nullopt},  // "< meta" is text
        {__LINE__, "", std::nullopt},
        {__LINE__, "<<<<>>>>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(FindMetaRefresh(c.html), c.want);
    }
}

}  // namespace
}  // namespace morvane
