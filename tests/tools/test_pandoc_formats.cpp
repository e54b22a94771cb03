// The formats the ombra program writes through pandoc: what it hands
// pandoc and how, what it makes of pandoc's output, warnings and failures
// (a stand-in pandoc on the PATH), and one real pandoc run where pandoc
// is installed.
#include "ToolRunner.h"

#include <ombra/convert.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

using namespace ombra_test;
using ombra::Status;

namespace {

const std::string kColours = std::string(OMBRA_SOURCE_DIR) + "/tests/data/scribus/real/colours.sla";

// Runs with a PATH of one folder that holds a stand-in pandoc (a shell
// script), then puts the PATH back.
ToolResult WithPandoc(const TempFolder& work, const std::string& script,
                      const std::vector<std::string>& arguments) {
    std::string bin = work / "bin";
    if (!script.empty()) {
        work.Write("bin/pandoc", "#!/bin/sh\nPATH=/usr/bin:/bin\n" + script);
        ::chmod((bin + "/pandoc").c_str(), 0755);
    }
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1); // and no other pandoc
    ToolResult run = RunOmbra(arguments);
    ::setenv("PATH", saved.c_str(), 1);
    return run;
}

TEST(OmbraPandoc, TheDocumentGoesToPandocAndItsOutputIsTheFormats) {
    TempFolder work;
    // Keeps what it was given and answers with a warning and its own bytes;
    // the run that turns pictures into descriptions (docx's first) hands
    // the document back and names one.
    std::string script = "case \"$*\" in *--to=json*)\n  echo \"$@\" > '" + (work / "first") +
                         "'\n  echo 'ombra-missing-picture: /gone/a.png' >&2\n  exec cat\nesac\n"
                         "for a; do case \"$a\" in --css=*) cp \"${a#--css=}\" '" +
                         (work / "css") + "';; esac; done\necho \"$@\" > '" + (work / "args") +
                         "'\ncat > '" + (work / "in") +
                         "'\necho '[WARNING] Could not fetch resource b.png' >&2\nprintf 'DOCX'\n";
    ToolResult run =
        WithPandoc(work, script, {"convert", "-t", "DOCX", kColours, "--outdir", work / "out"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Beside the output first, which the links are relative to, then the input.
    const std::string folder =
        "--resource-path=" + std::filesystem::canonical(work / "out").string() +
        ":" OMBRA_SOURCE_DIR "/tests/data/scribus/real";
    EXPECT_EQ(ReadFile(work / "out/colours.docx"), "DOCX");
    for (const char* note : {"note: pandoc: Could not fetch resource b.png",
                             "note: the picture /gone/a.png cannot be read; its description is "
                             "written in its place"})
        EXPECT_NE(run.err.find(note), std::string::npos) << run.err;
    std::string args = ReadFile(work / "args");
    for (const std::string& part : {std::string("--from=json"), std::string("--to=docx"),
                                    std::string("--standalone"), std::string("--output=-"), folder})
        EXPECT_NE(args.find(part), std::string::npos) << part << " in " << args;
    EXPECT_EQ(ReadFile(work / "in").compare(0, 10, "{\"blocks\":"), 0) << "pandoc's document";
    EXPECT_EQ(args.find("--lua-filter="), std::string::npos) << "Word keeps the style names";
    // The first run's filter is gone afterwards.
    std::string first = ReadFile(work / "first");
    std::size_t at = first.find("--lua-filter=");
    ASSERT_NE(at, std::string::npos) << first;
    EXPECT_NE(first.find(folder), std::string::npos) << first;
    std::string filter = first.substr(at + 13, first.find_first_of(" \n", at) - at - 13);
    EXPECT_FALSE(Exists(filter)) << filter;
    // A format that links its pictures, and puts no files into the output,
    // gets one run.
    TempFolder other;
    run = WithPandoc(other, script, {"convert", "-t", "rst", kColours, "-o", other / "c.rst"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(Exists(other / "first")) << run.err;
    // Without -t, the output's extension names the format.
    run = WithPandoc(other, script, {"convert", kColours, "-o", other / "c.MD"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ReadFile(work / "args").find("--to=markdown-raw_attribute "), std::string::npos);
    EXPECT_NE(ReadFile(work / "args").find("--lua-filter="), std::string::npos);
    // --strict refuses pandoc's warnings as it refuses the reader's notes.
    run = WithPandoc(other, script, {"convert", "--strict", kColours, "-o", other / "s.md"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_FALSE(Exists(other / "s.md")) << run.err;
    // A book of mostly vertical text is vertical as a whole.
    run = WithPandoc(other, script,
                     {"convert",
                      OMBRA_TEST_PLUGIN_DIR "/../../plugins/idml/packages/features/tcy.idml", "-o",
                      other / "v.epub"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ReadFile(work / "css").find("html { writing-mode: vertical-rl;"), std::string::npos);
}

TEST(OmbraPandoc, AMissingOrFailingPandocFailsTheInputAndWritesNothing) {
    struct Case {
        const char* script; // empty: no pandoc at all
        const char* says;
    } cases[] = {
        {"", "goes through pandoc, which is not installed"},
        {"echo 'Unknown writer: x' >&2\nexit 3\n", "pandoc could not write odt: Unknown writer: x"},
        {"exit 4\n", "pandoc could not write odt: it ended with status 4"},
        {"kill -9 $$\n", "pandoc could not write odt"},
    };
    for (const Case& c : cases) {
        TempFolder work;
        ToolResult run =
            WithPandoc(work, c.script, {"convert", "-t", "odt", kColours, "-o", work / "out.odt"});
        EXPECT_EQ(run.exitCode, 1) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(work / "out.odt")) << c.says;
    }
}

// A library host names a format that pandoc writes as its writer: the
// pandoc writer's document goes to pandoc, and pandoc's output to the sink.
// A missing pandoc, strict options against its warnings and an output that
// is the input each fail with their status, and nothing is written.
TEST(OmbraPandoc, LibraryHostsWriteTheFormatsThroughPandocToo) {
    TempFolder work;
    work.Write("bin/pandoc", "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$@\" > '" + (work / "args") +
                                 "'\ncat > '" + (work / "in") +
                                 "'\necho '[WARNING] odd' >&2\nprintf MD\n");
    ::chmod((work / "bin/pandoc").c_str(), 0755);
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (work / "bin").c_str(), 1);
    ombra::Options options;
    options.writer = "Markdown";
    auto run = [&](const std::string& in, const std::string& out, bool strict) {
        options.strict = strict;
        return ombra::Convert(ombra::Source::Path(in), ombra::Sink::Path(out), options);
    };
    EXPECT_TRUE(ombra::DefaultConverter().Check(options).Ok());
    ombra::Result result = run(kColours, work / "c.md", false);
    EXPECT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(ReadFile(work / "c.md"), "MD");
    EXPECT_EQ(result.outputBytes, 2u);
    ASSERT_FALSE(result.notes.empty());
    EXPECT_EQ(result.notes.back().text, "pandoc: odd");
    const std::string args = ReadFile(work / "args");
    EXPECT_NE(args.find("--to=markdown-raw_attribute"), std::string::npos) << args;
    EXPECT_NE(args.find("--resource-path=" + std::filesystem::canonical(work.Path()).string() +
                        ":" OMBRA_SOURCE_DIR "/tests/data/scribus/real"),
              std::string::npos)
        << args;
    EXPECT_EQ(ReadFile(work / "in").compare(0, 10, "{\"blocks\":"), 0) << "pandoc's document";
    EXPECT_EQ(run(kColours, work / "s.md", true).status, Status::kNotes);
    work.Write("in.sla", ReadFile(kColours));
    EXPECT_EQ(run(work / "in.sla", work / "in.sla", false).status, Status::kOutputIsInput);
    work.Write("bin/pandoc", "#!/bin/sh\nexec /bin/sleep 30\n"); // stopped at its time
    options.pandocSeconds = 0.3;
    EXPECT_NE(run(kColours, work / "n.md", false).reason.find("ran out of time"),
              std::string::npos);
    std::filesystem::remove(work / "bin/pandoc");
    result = run(kColours, work / "n.md", false);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(result.status, Status::kPandocFailed);
    EXPECT_NE(result.reason.find("markdown output goes through pandoc, which is not installed"),
              std::string::npos)
        << result.reason;
    EXPECT_FALSE(Exists(work / "s.md") || Exists(work / "n.md"));
    EXPECT_TRUE(ombra::PandocFormats().front().binary); // docx
}

// Real pandoc's plain markups hold the text, tight lists and languages
// without the marks of stories and style names around every paragraph.
TEST(OmbraPandoc, RealPandocPlainMarkupsLeaveStoriesAndStyleNamesOut) {
    if (std::system("pandoc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pandoc";
    TempFolder work;
    const std::string sample = OMBRA_SOURCE_DIR "/samples/sample.sla";
    for (const char* format : {"markdown", "gfm", "rst"}) {
        ToolResult run = RunOmbra({"convert", "-t", format, sample, "-o", "-"});
        EXPECT_EQ(run.exitCode, 0) << format << ": " << run.err;
        for (const char* mark : {"custom-style", "story-1", ".story"})
            EXPECT_EQ(run.out.find(mark), std::string::npos) << format << " holds " << mark;
        EXPECT_NE(run.out.find("Two pages, four languages"), std::string::npos) << format;
    }
    ToolResult run = RunOmbra({"convert", "-t", "markdown", sample, "-o", "-"});
    EXPECT_NE(run.out.find("::: {lang=\"ja\"}"), std::string::npos) << run.out;
    // Lists are lists, their items close together.
    run = RunOmbra({"convert", "-t", "markdown",
                    OMBRA_TEST_PLUGIN_DIR "/../../plugins/idml/packages/features/lists.idml", "-o",
                    "-"});
    EXPECT_NE(run.out.find("-   Apple\n-   Pear\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1.  One\n    a)  Sub\n    b)  Sub\n2.  Two\n"), std::string::npos)
        << run.out;
}

// Real pandoc writes Word and PowerPoint files of a document whose picture
// lies at an absolute path that does not exist (as links made on another
// machine do), which its writers of those formats stop at by themselves,
// and puts into its packages the pictures that are there, and only them.
TEST(OmbraPandoc, RealPandocWritesWordAndSlidesWithAPictureMissing) {
    if (std::system("pandoc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pandoc";
    TempFolder work;
    std::string document = ReadFile(kData + "reader-features.sla");
    const std::string relative = "PFILE=\"images/photo.jpg\"";
    ASSERT_NE(document.find(relative), std::string::npos);
    document.replace(document.find(relative), relative.size(),
                     "PFILE=\"/nonexistent-ombra-test/photo.jpg\"");
    work.Write("far.sla", document);
    for (const char* format : {"docx", "pptx"}) {
        const std::string out = work / (std::string("far.") + format);
        ToolResult run = RunOmbra({"convert", "-t", format, work / "far.sla", "-o", out});
        EXPECT_EQ(run.exitCode, 0) << format << ": " << run.err;
        EXPECT_NE(run.err.find("the picture /nonexistent-ombra-test/photo.jpg cannot be read"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadFile(out).compare(0, 2, "PK"), 0) << format << ": a zip package";
    }
    // A picture that is there goes into the package: one linked relative to
    // the document, and one of a package's Links folder whose name needs
    // escaping in a URL.
    ToolResult run =
        RunOmbra({"convert", "-t", "docx", kData + "real/objects.sla", "-o", work / "o.docx"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ReadFile(work / "o.docx").find("word/media/"), std::string::npos) << run.err;
    ASSERT_TRUE(std::filesystem::create_directories(work / "pkg/Links"));
    std::filesystem::copy_file(kData + "real/swatch.png", work / "pkg/Links/my swatch.png");
    work.Write("pkg/doc.sla", ReadFile(work / "far.sla")
                                  .replace(document.find("/nonexistent-ombra-test/photo.jpg"), 33,
                                           "/elsewhere/my swatch.png"));
    run = RunOmbra({"convert", "-t", "docx", work / "pkg/doc.sla", "-o", work / "p.docx"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ReadFile(work / "p.docx").find("word/media/"), std::string::npos) << run.err;
    // A file of this machine that a document links as a picture goes into
    // no output unless it is one; a device is not read, the network not
    // reached.
    work.Write("pkg/key", "-----BEGIN PRIVATE KEY-----\n");
    const struct {
        const char* link;
        const char* note;
    } links[] = {{"key", "file pkg/key, linked as a picture, is no picture"},
                 {"/dev/zero", "file /dev/zero, linked as a picture, is no picture"},
                 {"http://127.0.0.1:9/a.png", "picture http://127.0.0.1:9/a.png is not a file"}};
    for (const auto& link : links) {
        work.Write("pkg/bad.sla",
                   ReadFile(work / "far.sla")
                       .replace(document.find("/nonexistent-ombra-test/photo.jpg"), 33, link.link));
        for (const char* format : {"epub", "odt", "docx", "rtf"}) {
            const std::string out = work / (std::string("bad.") + format);
            run = RunOmbra({"convert", work / "pkg/bad.sla", "-o", out});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_NE(run.err.find(link.note), std::string::npos) << run.err;
            const std::string bytes = ReadFile(out);
            EXPECT_EQ(bytes.find("media/"), std::string::npos) << format;
            EXPECT_EQ(bytes.find("\\pict"), std::string::npos) << format;
        }
    }
}

} // namespace
