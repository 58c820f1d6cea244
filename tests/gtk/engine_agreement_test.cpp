// The book's rules against the web engine itself (needs the display): the addresses
// WebKitGTK resolves the references of the agreement table to (tests/book/
// reference_fixture.h, on which the author checks and the res: handler are tested), and
// the charset it reads pages in, served as the res: handler serves them, against
// DetectPageCharset, which the search index reads them with.

#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "book/charset.h"
#include "platform/base/ascii.h"
#include "tests/book/reference_fixture.h"

namespace vellumo {
namespace {

using testing::kPageAddress;
using testing::kPageFolder;
using testing::kReferenceCases;

constexpr std::string_view kResult = "res:///RESULT/";

// A page on which the engine reads its charset, and what DetectPageCharset says of it.
struct CharsetPage {
    const char* name;
    std::string bytes;
};

std::string LongStyle() {
    std::string style = "<head><style>\n";
    while (style.size() < 1100) {
        style += "p { margin: 0 0 1em 0; }\n";
    }
    return style + "</style>";
}

// Each page tells its charset as it ends.
const std::string kTell = "<script>new Image().src = 'res:///RESULT/charset/' + "
                          "location.pathname.split('/').pop() + '?' + document.characterSet"
                          "</script>";

std::vector<CharsetPage> CharsetPages() {
    const std::string text(1100, 'x');
    return {
        {"late.htm", LongStyle() + "<meta charset=koi8-r></head><p>\xF0</p>" + kTell},
        {"title.htm", "<title>" + text + "</title><meta charset=iso-8859-2><p>" + kTell},
        {"script.htm",
         "<script>var s = '<p>" + text + "</p>';</script><meta charset=koi8-r>" + kTell},
        {"early-body.htm", "<body><p>x</p><meta charset=koi8-r>" + kTell},
        {"http-equiv.htm",
         "<meta http-equiv=Content-Type content='text/html; charset=big5'>" + kTell},
        {"second.htm", "<meta charset=''><meta charset=koi8-r>" + kTell},
        {"xml.htm", "<?xml version='1.0' encoding='iso-8859-2'?><p>" + kTell},
        {"meta-over-xml.htm",
         "<?xml version='1.0' encoding='iso-8859-2'?><meta charset=koi8-r>" + kTell},
        {"page.xht", "<?xml version='1.0' encoding='koi8-r'?><html "
                     "xmlns='http://www.w3.org/1999/xhtml'><body>" +
                         kTell + "</body></html>"},
        // Nothing the engine heeds.
        {"late-body.htm", "<p>" + text + "</p><meta charset=koi8-r>" + kTell},
        {"after-head.htm", LongStyle() + "</head><meta charset=koi8-r>" + kTell},
        {"in-style.htm", "<style>/* <meta charset=koi8-r> */</style>" + kTell},
        {"in-comment.htm", "<!-- <meta charset=koi8-r> -->" + kTell},
        {"in-attribute.htm", "<p title='<meta charset=koi8-r>'>" + kTell},
        {"late-xml.htm", " <?xml version='1.0' encoding='koi8-r'?>" + kTell},
    };
}

// The res: scheme of the test: the page of references, the charset pages (with the
// content type the reader would give them, but no charset, so the engine decides), and
// whatever else is asked, which it records.
struct Server {
    std::map<std::string, std::pair<std::string, std::string>> pages; // address -> type, bytes
    std::map<std::string, std::string> results;                       // what the pages told
    std::set<std::string> asked;
    std::size_t expected = 0;
    bool loaded = false;
    GMainLoop* loop = nullptr;

    void Done() {
        if (loaded && results.size() >= expected)
            g_main_loop_quit(loop);
    }
};

void Serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* server = static_cast<Server*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string type = "image/gif", body = "GIF89a";
    if (uri.starts_with(kResult)) {
        const std::string rest = uri.substr(kResult.size());
        const auto q = rest.find('?');
        gchar* value = g_uri_unescape_string(rest.substr(q + 1).c_str(), nullptr);
        server->results[rest.substr(0, q)] = value ? value : "";
        g_free(value);
    } else if (const auto page = server->pages.find(uri.substr(0, uri.find('#')));
               page != server->pages.end()) {
        std::tie(type, body) = page->second;
    } else {
        server->asked.insert(uri);
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(
        g_memdup2(body.data(), body.size()), static_cast<gssize>(body.size()), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()),
                                     type.c_str());
    g_object_unref(stream);
    server->Done();
}

std::string InScript(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + "'";
}

class EngineAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no display";
    }

    // Loads the page of references, with a frame for each charset page, and runs until
    // every answer is in (or the engine has had half a minute).
    void Run(Server& server) {
        std::string page = "<!doctype html><meta charset=\"utf-8\"><body>\n";
        std::string script = "<script>var refs = [";
        for (const auto& c : kReferenceCases) {
            if (!c.leaves_book)
                page += "<img src=\"" + testing::InAttribute(c.written) + "\">\n";
            script += InScript(c.written) + ",";
        }
        script += "];\nrefs.forEach(function(r, i) { var h = ''; try { h = new URL(r, "
                  "document.baseURI).href } catch (e) {} new Image().src = 'res:///RESULT/url/' "
                  "+ i + '?' + encodeURIComponent(h) });</script>\n";
        for (const CharsetPage& p : CharsetPages()) {
            const std::string type = ServedContentType(p.name, p.bytes);
            // Without a charset of the reader's, so that the engine's own reading shows.
            server.pages[kPageFolder + p.name] = {type.substr(0, type.find(';')), p.bytes};
            page += "<iframe src=\"" + std::string(p.name) + "\"></iframe>\n";
        }
        server.pages[kPageAddress] = {"text/html", page + script};
        server.expected = kReferenceCases.size() + CharsetPages().size();

        server.loop = g_main_loop_new(nullptr, FALSE);
        WebKitWebContext* context = webkit_web_context_new();
        webkit_web_context_register_uri_scheme(context, "res", Serve, &server, nullptr);
        GtkWidget* window = gtk_offscreen_window_new();
        GtkWidget* view = webkit_web_view_new_with_context(context);
        gtk_container_add(GTK_CONTAINER(window), view);
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             auto* s = static_cast<Server*>(data);
                             if (event == WEBKIT_LOAD_FINISHED) {
                                 s->loaded = true;
                                 s->Done();
                             }
                         }),
                         &server);
        gtk_widget_show_all(window);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kPageAddress.c_str());
        const guint limit = g_timeout_add_seconds(
            30,
            +[](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return gboolean(G_SOURCE_REMOVE);
            },
            server.loop);
        g_main_loop_run(server.loop);
        if (server.loaded && server.results.size() >= server.expected)
            g_source_remove(limit);
        gtk_widget_destroy(window);
        g_object_unref(context);
        g_main_loop_unref(server.loop);
    }
};

TEST_F(EngineAgreement, ResolvesTheTablesReferencesAndReadsPagesInTheirCharset) {
    Server server;
    Run(server);
    ASSERT_TRUE(server.loaded) << "the page did not load";

    std::set<std::string> addresses{kPageAddress};
    for (std::size_t i = 0; i < kReferenceCases.size(); ++i) {
        const auto& c = kReferenceCases[i];
        const std::string& got = server.results["url/" + std::to_string(i)];
        if (c.address) {
            EXPECT_EQ(got, *c.address) << "\"" << c.written.substr(0, 40) << "\"";
            addresses.insert(*c.address);
        } else {
            EXPECT_FALSE(got.starts_with("res:"))
                << "\"" << c.written.substr(0, 40) << "\": " << got;
        }
    }
    // The images asked for nothing the table does not name.
    for (const std::string& asked : server.asked) {
        EXPECT_TRUE(addresses.contains(asked)) << asked.substr(0, 80);
    }

    for (const CharsetPage& p : CharsetPages()) {
        const PageCharset ours =
            DetectPageCharset(p.bytes, PageSyntaxOfName(p.name).value_or(PageSyntax::Html));
        const std::string engine = server.results["charset/" + std::string(p.name)];
        // Where nothing is declared, a frame takes the charset of the page that holds it
        // (UTF-8), not the one of a <meta> the engine passed over.
        const std::string expected = ours.source == CharsetSource::Declared ? ours.label : "UTF-8";
        EXPECT_TRUE(EqualsIgnoringAsciiCase(engine, expected))
            << p.name << ": the engine reads " << engine << ", the rule says " << ours.label;
    }
}

} // namespace
} // namespace vellumo
