#pragma once

// TinyXML parses nested elements recursively, so a file nested a few tens of
// thousands of levels deep overflows the stack. Loads measure the nesting
// first, without recursion, and refuse such files before TinyXML sees them.

// Zero bytes the text must carry after its terminating zero: TinyXML may step
// over the terminator by up to three bytes on a truncated UTF-8 sequence.
constexpr int XmlTextPadding = 4;

// The deepest element level TinyXML reaches while parsing text (an element
// at the document level is level 1). The text is read exactly as TinyXML's
// parser reads it, with TinyXML's own lexical helpers; where the parser would
// stop on an error the scan may go on, so the result is never too small.
// Returns limit + 1 as soon as the nesting goes beyond limit.
int XmlNestingDepth(const char* text, int limit);
