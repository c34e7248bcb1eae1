/*
 * Checks how a page's own refresh instruction is read. ParseRefreshContent takes the value of a
 * content attribute and gives the address to go to; FindMetaRefresh scans the page's markup for
 * the tag that holds such a value and gives its address along with the base address found before
 * it. In both, an empty optional means that there is no refresh to follow.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lookup/http/MetaRefresh.h"

namespace morvane {
namespace {

// The value is read as a delay, a separator and an address. Delays up to 10 whole seconds are
// accepted and longer ones give nothing, so "10.9" passes and "11" does not. A delay too large for
// an integer must count as too long, not wrap round to a small number.
TEST(ParseRefreshContent, ReadsTheFormsBrowsersRead) {
    struct Case {
        int line;
        std::string_view content;
        std::optional<std::string> want;
    };
    // In "0; url='/a?b=1'; ignored" the closing quote ends the address; without quotes a ";"
    // belongs to it, as in "p?a=1;b=2". An opening quote that is never closed lets the address run
    // to the end. The delay must begin with a digit or a dot, so a sign or a letter in front gives
    // nothing, while "0x" is accepted.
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
        {__LINE__, "0x; url=/next", "/next"},  // anything after the digits up to the separator
        {__LINE__, "5s,/next", "/next"},
        {__LINE__, "0.5; url=/next", "/next"},
        {__LINE__, ".5; url=/next", "/next"},
        {__LINE__, " .; url=/next", "/next"},
        {__LINE__, "10.9.9;url=/next", "/next"},
        {__LINE__, "11s; url=/next", std::nullopt},
        {__LINE__, "x0; url=/next", std::nullopt},
        {__LINE__, "+0; url=/next", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseRefreshContent(c.content), c.want);
    }
}

TEST(FindMetaRefresh, ReadsThePageAsTheTokenizerDoes) {
    struct Case {
        int line;
        std::string_view html;
        std::optional<std::string> want;
        // Defaults to none, so a row that leaves it out also requires that no base is reported.
        std::optional<std::string> base = std::nullopt;
    };
    // References are decoded before the content is parsed: "&#48;&#59;url&#61;/e" becomes
    // "0;url=/e" and yields "/e". Without a ";" a numeric reference takes as many digits as it
    // can, so "&#38d" is "&d", but "&#x26c" is the single character U+026C because "c" is a hex
    // digit. A bare "&amp" stays as written before a letter or "=", which keeps query parameters
    // whole. A refresh with too long a delay is passed over and the search goes on, but the end of
    // the head or the first body element stops it.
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
        // A tag that the bytes cut before its ">" is never read.
        {__LINE__, "<meta http-equiv=refresh content='0;url=/x'", std::nullopt},
        {__LINE__, "<meta http-equiv=\"refresh\" content=\"0;url=/x", std::nullopt},
        {__LINE__, "<meta http-equiv=refresh content=0;url=/x", std::nullopt},
        {__LINE__, "<meta http-equiv=refresh content='0;url=/x' ", std::nullopt},
        {__LINE__, "<!-- never closed <meta http-equiv=refresh content='0;url=/x'>", std::nullopt},
        {__LINE__, "<script><meta http-equiv=refresh content='0;url=/x'>", std::nullopt},
        {__LINE__, "< meta http-equiv=refresh content='0;url=/x'>", std::nullopt},  // "< meta" is text
        {__LINE__, "", std::nullopt},
        {__LINE__, "<<<<>>>>", std::nullopt},
        // Character references, numeric and named, with and without ";".
        {__LINE__, "<meta http-equiv=refresh content='0;url=/next?a=1&#038;b=2'>", "/next?a=1&b=2"},
        {__LINE__, "<meta http-equiv=refresh content='0;url=/n?a=1&#x26;b=2&#X26z=3&#38d&#x26c'>",
         "/n?a=1&b=2&z=3&d\xC9\xAC"},
        {__LINE__, "<meta http-equiv=refresh content='0;url=/n?a=&quot;&apos;&lt;&gt;&nbsp;'>", "/n?a=\"'<>\xC2\xA0"},
        {__LINE__, "<meta http-equiv=refresh content='0;url=/n?a=1&ampb=2&amp=3&amp;c&amp'>", "/n?a=1&ampb=2&amp=3&c&"},
        {__LINE__, "<meta http-equiv=refresh content='0;url=/n?q=&lt&gt-&apos&unknown;&#;&#x;'>",
         "/n?q=<>-&apos&unknown;&#;&#x;"},
        {__LINE__, "<meta http-equiv=&#x72;efresh content=&#48;&#59;url&#61;/e>", "/e"},
        {__LINE__, "<meta http-equiv=refresh content='0;url=/&#0;&#xD800;&#x110000;&#128;'>",
         "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x82\xAC"},
        {__LINE__, "<meta http-equiv=refresh content='0;url=/&#99999999999999999999;'>", "/\xEF\xBF\xBD"},
        // The first of two attributes of one name counts.
        {__LINE__, "<meta http-equiv=refresh content='0;url=/first' content='0;url=/second'>", "/first"},
        {__LINE__, "<meta http-equiv=x http-equiv=refresh content='0;url=/x'>", std::nullopt},
        {__LINE__, "<meta http-equiv=refresh content='0;url=/a'content='0;url=/b'>", "/a"},
        // A tag name ends only at a blank, "/" or ">".
        {__LINE__, "<meta:x http-equiv=refresh content='0;url=/x'>", std::nullopt},
        {__LINE__, "<meta/http-equiv='refresh'/content='0;url=/x'>", "/x"},
        {__LINE__, "<meta/http-equiv=refresh/content='0;url=/x'>", std::nullopt},  // one unquoted value
        {__LINE__, "<meta\"x http-equiv=refresh content='0;url=/x'>", std::nullopt},
        // Comments end where the tokenizer ends them.
        {__LINE__, "<!--><meta http-equiv=refresh content='0;url=/x'>", "/x"},
        {__LINE__, "<!---><meta http-equiv=refresh content='0;url=/x'>", "/x"},
        {__LINE__, "<!-- a --!><meta http-equiv=refresh content='0;url=/x'>", "/x"},
        {__LINE__,
         "<!-- a --!-><meta http-equiv=refresh content='0;url=/c'> --><meta http-equiv=refresh "
         "content='0;url=/x'>",
         "/x"},
        {__LINE__, "<!-- a -- > <meta http-equiv=refresh content='0;url=/c'> -->", std::nullopt},
        {__LINE__, "<!x <meta http-equiv=refresh content='0;url=/c'><meta http-equiv=refresh content='0;url=/x'>",
         "/x"},
        {__LINE__, "<? <meta http-equiv=refresh content='0;url=/c'>", std::nullopt},
        {__LINE__, "</ <meta http-equiv=refresh content='0;url=/c'><meta http-equiv=refresh content='0;url=/x'>", "/x"},
        {__LINE__, "</><meta http-equiv=refresh content='0;url=/x'>", "/x"},
        // Raw text: noframes as script; an end tag only where its name ends.
        {__LINE__, "<noframes><meta http-equiv=refresh content='0;url=/c'></noframes>", std::nullopt},
        {__LINE__,
         "<noframes><meta http-equiv=refresh content='0;url=/c'></noframes><meta http-equiv=refresh "
         "content='0;url=/x'>",
         "/x"},
        {__LINE__,
         "<script></scriptx><meta http-equiv=refresh content='0;url=/c'></SCRIPT ><meta "
         "http-equiv=refresh content='0;url=/x'>",
         "/x"},
        {__LINE__, "<noscript><meta http-equiv=refresh content='0;url=/c'></noscript>", std::nullopt},
        // The head's first base with an href, before the refresh.
        {__LINE__,
         "<base target=_top><base href='/b/&amp;'><base href=/other/><meta http-equiv=refresh "
         "content='0;url=x'>",
         "x", "/b/&"},
        {__LINE__, "<meta http-equiv=refresh content='0;url=x'><base href=/b/>", "x"},
        {__LINE__, "<base href=/b/", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<PageRefresh> got = FindMetaRefresh(c.html);
        // The fatal form is needed because the lines below dereference both optionals. A mismatch
        // therefore ends the whole test, and the rows after it are not tried.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        // The check above has shown that both sides agree, so an empty result here was the wanted
        // one and there is nothing more to compare.
        if (!got) continue;
        EXPECT_EQ(got->Address, *c.want);
        // Compared as optionals, so a missing base differs from an empty one. The base is reported
        // beside the address and not joined to it: the row with "/b/&amp;" wants "x" and "/b/&"
        // separately.
        EXPECT_EQ(got->Base, c.base);
    }
}

}  // namespace
}  // namespace morvane
