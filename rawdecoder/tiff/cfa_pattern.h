#pragma once

class IfdPass;
struct IfdEntry;

// CFAPattern (and the Kodak tag read the same way): a 6 x 6 pattern goes to xtrans; a shorter
// one sets colors and the plane-colour list of the pass and then the record's filters.
void read_cfa_pattern_tag(IfdPass& pass, const IfdEntry& entry);

// filters from the pass's latest CFA pattern and plane-colour list; an X-Trans layout stays.
void apply_cfa_pattern_to_filters(IfdPass& pass);
