// The printer table of the print area: the built-in PDF file printer with the ISO A and B
// and US paper sizes.
#include "commdlg/commdlg_internal.h"

namespace pf::cdlg {

const std::vector<Printer>& Printers() {
  static const std::vector<Printer> printers = {
      {"PDF",
       "PDF",
       "FILE:",
       {
           {DMPAPER_A3, "A3", 29700, 42000},
           {DMPAPER_A4, "A4", 21000, 29700},
           {DMPAPER_A5, "A5", 14800, 21000},
           {DMPAPER_A6, "A6", 10500, 14800},
           {DMPAPER_ISO_B4, "B4 (ISO)", 25000, 35300},
           {DMPAPER_ENV_B5, "B5 (ISO)", 17600, 25000},
           {DMPAPER_LETTER, "レター", 21590, 27940},
           {DMPAPER_LEGAL, "リーガル", 21590, 35560},
           {DMPAPER_TABLOID, "タブロイド", 27940, 43180},
           {DMPAPER_EXECUTIVE, "エグゼクティブ", 18415, 26670},
       },
       {{DMBIN_AUTO, "自動選択"}},
       {0, 0, 0, 0}},
  };
  return printers;
}

const Printer* FindPrinter(const char* name) {
  for (const Printer& p : Printers())
    if (name && lstrcmpiA(p.name, name) == 0) return &p;
  return nullptr;
}

const Paper* FindPaper(const Printer& p, short id) {
  for (const Paper& paper : p.papers)
    if (paper.id == id) return &paper;
  return nullptr;
}

}  // namespace pf::cdlg
