// `qmzip list --json`: a valid document whose entries say what Python's zipfile reads in
// archives made by real tools, names and comments with quotes, controls and foreign bytes.
#include <gtest/gtest.h>

#include "fixture_tools.h"
#include "qmzip_command.h"

namespace qm::archive::testing {
namespace {

// Compares qmzip's document with zipfile's view of each archive named on the command line,
// as name=expected-encryption.
constexpr const char* kCompare = R"(import json, subprocess, sys, zipfile
qmzip = sys.argv[1]
for pair in sys.argv[2:]:
    path, encryption = pair.split('=')
    out = subprocess.run([qmzip, 'list', '--json', path], check=True, capture_output=True).stdout
    doc = json.loads(out.decode('utf-8'))
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        assert doc['archive'] == path, doc['archive']
        assert doc['comment'] == z.comment.decode('utf-8', 'replace'), doc['comment']
        assert [e['name'] for e in doc['entries']] == [i.filename for i in infos], path
        for e, i in zip(doc['entries'], infos):
            want = {'size': i.file_size, 'compressed_size': i.compress_size,
                    'method': i.compress_type, 'crc32': '%08x' % i.CRC,
                    'modified': '%04d-%02d-%02dT%02d:%02d:%02d' % i.date_time,
                    'directory': i.is_dir(), 'encrypted': bool(i.flag_bits & 1),
                    'encryption': encryption if i.flag_bits & 1 else 'none',
                    'comment': i.comment.decode('utf-8', 'replace')}
            got = {k: e[k] for k in want}
            assert got == want, (path, i.filename, got, want)
            assert ('d' in e['attributes']) == i.is_dir(), e
)";

constexpr const char* kMake = R"(import zipfile
with zipfile.ZipFile('plain.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.comment = b'archive "comment"\\ with a stray \xff byte'
    z.writestr('caf\u00e9/\u65e5\u672c.txt', 'x' * 300)
    info = zipfile.ZipInfo('quote"back\\slash\ttab\x1besc\x7fdel.txt', (2021, 6, 30, 23, 59, 58))
    info.comment = 'line one\nline two \u00e9'.encode()
    z.writestr(info, 'y', zipfile.ZIP_STORED)
    z.writestr('folder/', '')
with zipfile.ZipFile('empty.zip', 'w'):
    pass
)";

TEST(QmzipListJson, EntriesAreWhatZipfileReads) {
  ScratchDir dir;
  dir.MakeTree();
  WriteFile(dir / "compare.py", kCompare);
  MustRunPython(kMake, dir.path());
  MustRun("zip -q -r -P secret classic.zip a.txt docs", dir.path());
  MustRun("7zz a -tzip -mem=AES256 -psecret aes.zip a.txt empty.txt > /dev/null", dir.path());
  MustRun("python3 compare.py '" + kQmzip +
              "' plain.zip=none empty.zip=none classic.zip=classic aes.zip=aes",
          dir.path());
  // The document as a JSON tool reads it, and masks still choose the entries.
  const CommandResult tool =
      RunShell("'" + kQmzip + "' list --json plain.zip '*.txt' | python3 -m json.tool", dir.path());
  EXPECT_EQ(tool.exit_code, 0) << tool.output;
  EXPECT_NE(tool.output.find("\"line one\\nline two \\u00e9\""), std::string::npos) << tool.output;
  EXPECT_EQ(tool.output.find("folder/"), std::string::npos) << tool.output;
}

}  // namespace
}  // namespace qm::archive::testing
