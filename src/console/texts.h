// The fixed texts of the program: banner, usage, licence and address block,
// each a block of CR LF lines written in one piece.
#ifndef VORDEX_CONSOLE_TEXTS_H_
#define VORDEX_CONSOLE_TEXTS_H_

namespace console {

// Unlike the other blocks, this one opens without a blank line. The switch -l named here is also
// listed in kUsage, so renaming it means changing both texts.
inline constexpr char kBanner[] =
    "VORDEX 1.0.0  Self-extracting ZIP archive (stored, shrunk, imploded)\r\n"
    "Free software under the MIT licence; -l shows it.\r\n";

// The compiler joins the quoted pieces with nothing between them: a shown line ends only at \r\n,
// and a piece that breaks mid-line must keep its trailing blank, as "date & " does before
// "attributes.". The right-hand options line up after 41 characters, so a longer left-hand text
// needs fewer blanks behind it. The widest line, that of -p, takes 77 characters and so fits an
// 80-column screen.
inline constexpr char kUsage[] =
    "\r\n"
    "Extracts files from a zipfile to their original name,size,date & "
    "attributes.\r\n"
    "\r\n"
    "Usage: VORDEX [options] [d:path] [file...]\r\n"
    "Options are:\r\n"
    "  -c[m] = extract to screen [with more]  -e = extract file(s) "
    "(default)\r\n"
    "  -d = create directories stored in ZIP  -l = display software license\r\n"
    "  -o = overwrite existing files          -t = test zipfile integrity\r\n"
    "  -n = extract only newer files\r\n"
    "  -p[a,b,c][1,2,3] = extract to printer [Asc mode,Bin mode,Com port] "
    "[port #]\r\n"
    "\r\n"
    "d:path = Output drive and/or path.\r\n"
    "file   = Name(s) of files to extract. Wildcards *,? ok. Default is ALL "
    "files.\r\n";

// A line end, then three lines indented by three blanks.
inline constexpr char kAddressBlock[] =
    "\r\n"
    "   The VORDEX project\r\n"
    "   https://vordex.example.org\r\n"
    "   Reports and patches: developers@vordex.example.org\r\n";

// The licence's own terms ask for its notices to go with every copy, so the wording must stay
// whole; only the line breaks are free. The widest line has 78 characters. As with the other
// blocks, sizeof counts the closing zero byte, so the text's length is one less.
inline constexpr char kLicence[] =
    "\r\n"
    "MIT License\r\n"
    "\r\n"
    "Copyright (c) 2026 The VORDEX developers\r\n"
    "\r\n"
    "Permission is hereby granted, free of charge, to any person obtaining a "
    "copy\r\n"
    "of this software and associated documentation files (the \"Software\"), "
    "to deal\r\n"
    "in the Software without restriction, including without limitation the "
    "rights\r\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or "
    "sell\r\n"
    "copies of the Software, and to permit persons to whom the Software is\r\n"
    "furnished to do so, subject to the following conditions:\r\n"
    "\r\n"
    "The above copyright notice and this permission notice shall be included "
    "in all\r\n"
    "copies or substantial portions of the Software.\r\n"
    "\r\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS "
    "OR\r\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF "
    "MERCHANTABILITY,\r\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL "
    "THE\r\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\r\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING "
    "FROM,\r\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN "
    "THE\r\n"
    "SOFTWARE.\r\n";

}  // namespace console

#endif  // VORDEX_CONSOLE_TEXTS_H_
