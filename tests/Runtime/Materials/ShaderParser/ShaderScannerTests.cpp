/*
 * Runs the shader scanner without the parser and checks the token kinds, their values, the line
 * count and the errors it records. ShaderTextScan does the whole run in its constructor: it lends
 * the shared parse context a string arena and an error list, pulls tokens until the scanner
 * returns 0, then ends the scan and takes both back. Many tests turn on scanner modes, where the
 * word before decides how the next one is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Materials/ShaderErrors.h"
#include "Runtime/Materials/ShaderParser/ShaderParserState.h"
#include "ShaderGrammar.hpp"

namespace {

// Only the member that fits the kind is filled; the others stay zero or empty. The text is an
// owned copy because the scanner's strings live in an arena that is gone once the scan is over.
struct ScannedToken {
  int kind;
  int integer;
  float number;
  std::string text;
};

/// Scans a whole text on the parse context, as a parse would.
struct ShaderTextScan {
  ShaderErrors errors;
  std::vector<ScannedToken> tokens;
  int lastLine = 0;

  explicit ShaderTextScan(const std::string& source) {
    // The context is shared, so only one scan can run at a time. It points at a local arena and at
    // this object's errors, which is why both pointers are cleared before the constructor returns.
    ShaderParseContext& c = GetShaderParseContext();
    ShaderTempStringArena strings;
    c.strings = &strings;
    c.errors = &errors;
    BeginShaderScan(source.data(), source.size());
    for (int kind; (kind = ShaderLex()) != 0;) {
      ScannedToken t{kind, 0, 0, {}};
      // The token value must be copied before the next call to ShaderLex overwrites it, and the
      // kind tells which member holds it.
      if (kind == IDENTIFIER || kind == STRING || kind == BRACKETED_NAME) {
        t.text = ShaderGrammar_lval.text;
      } else if (kind == NUMBER) {
        t.number = ShaderGrammar_lval.number;
      } else {
        t.integer = ShaderGrammar_lval.integer;
      }
      tokens.push_back(t);
    }
    lastLine = c.line;
    EndShaderScan();
    c.strings = nullptr;
    c.errors = nullptr;
  }
};

}  // namespace

TEST(ShaderScanner, KeywordsIgnoreCaseButNotFollowingIdentifierCharacters) {
  // The last word is longer than the keyword and must come out as one identifier, not as SUBSHADER
  // followed by a number.
  ShaderTextScan scan("SubShader SUBSHADER subshader SubShader2");
  ASSERT_EQ(scan.tokens.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(scan.tokens[i].kind, SUBSHADER);
  EXPECT_EQ(scan.tokens[3].kind, IDENTIFIER);
  EXPECT_EQ(scan.tokens[3].text, "SubShader2");
}

TEST(ShaderScanner, ColorMaskWordsGiveTheirMask) {
  struct Case {
    const char* text;
    int kind;
    int value;
  } cases[] = {{"RGBA", COLOR_MASK, 15},
               {"0", COLOR_MASK, 0},
               {"BA", COLOR_MASK, 3},
               {"rgb", COLOR_MASK, 14},
               {"RG1", IDENTIFIER, 0}};
  for (const Case& c : cases) {
    ShaderTextScan scan(std::string("ColorMask ") + c.text);
    ASSERT_EQ(scan.tokens.size(), 2u) << c.text;
    EXPECT_EQ(scan.tokens[0].kind, COLORMASK);
    EXPECT_EQ(scan.tokens[1].kind, c.kind) << c.text;
    if (c.kind == COLOR_MASK) {
      EXPECT_EQ(scan.tokens[1].integer, c.value) << c.text;
    }
  }
}

TEST(ShaderScanner, NumbersHaveNoSignOrExponent) {
  // A minus directly before the digits belongs to the number, while a plus is a token of its own.
  // An exponent is not read: 1e5 splits into the number 1 and the identifier e5, which makes six
  // tokens out of four words.
  ShaderTextScan scan("-.5 +1 1e5 2.25");
  ASSERT_EQ(scan.tokens.size(), 6u);
  EXPECT_EQ(scan.tokens[0].kind, NUMBER);
  EXPECT_FLOAT_EQ(scan.tokens[0].number, -0.5f);
  EXPECT_EQ(scan.tokens[1].kind, '+');
  EXPECT_EQ(scan.tokens[2].kind, NUMBER);
  EXPECT_FLOAT_EQ(scan.tokens[2].number, 1.0f);
  EXPECT_EQ(scan.tokens[3].kind, NUMBER);
  EXPECT_FLOAT_EQ(scan.tokens[3].number, 1.0f);
  EXPECT_EQ(scan.tokens[4].kind, IDENTIFIER);
  EXPECT_EQ(scan.tokens[4].text, "e5");
  EXPECT_FLOAT_EQ(scan.tokens[5].number, 2.25f);
}

TEST(ShaderScanner, BindTargetsAndModes) {
  ShaderTextScan scan("BindChannels { Bind \"texcoord\", texcoord0 Bind \"color\", color }");
  std::vector<int> targets;
  for (const ScannedToken& t : scan.tokens) {
    // The quoted names are strings; only the bare words after the commas count as targets. There
    // color is target 1 and not the Color command.
    if (t.kind == VERTEX_TARGET) targets.push_back(t.integer);
  }
  EXPECT_EQ(targets, (std::vector<int>{4, 1}));
}

TEST(ShaderScanner, CompareFuncModeLastsUntilAModeChangingKeyword) {
  ShaderTextScan scan("ZTest [_ZTest] Program \"vp\" { SubProgram { Vector 0 [_A] } }");
  ASSERT_GE(scan.tokens.size(), 6u);
  EXPECT_EQ(scan.tokens[1].kind, BRACKETED_NAME);
  EXPECT_EQ(scan.tokens[2].kind, PROGRAM);
  bool sawVector = false;
  // Vector must be a keyword again here. If the mode entered by ZTest outlived Program, the word
  // would not be recognised; the bracketed name alone does not end that mode.
  for (const ScannedToken& t : scan.tokens) sawVector |= t.kind == VECTOR;
  EXPECT_TRUE(sawVector);
}

TEST(ShaderScanner, CombinerSourcesTakeExactlyOneSpace) {
  ShaderTextScan one("SetTexture [_T] { combine previous alpha }");
  ShaderTextScan two("SetTexture [_T] { combine previous  alpha }");
  std::vector<int> a, b;
  for (const ScannedToken& t : one.tokens) {
    if (t.kind == COMBINER_SOURCE) a.push_back(t.integer);
  }
  for (const ScannedToken& t : two.tokens) {
    if (t.kind == COMBINER_SOURCE) b.push_back(t.integer);
  }
  // "previous alpha" with one space is a single source, 4. With two spaces, previous stands alone
  // as 0 and alpha is left over as an identifier, the token just before the closing brace.
  EXPECT_EQ(a, (std::vector<int>{4}));
  EXPECT_EQ(b, (std::vector<int>{0}));
  EXPECT_EQ(two.tokens[two.tokens.size() - 2].kind, IDENTIFIER);
}

TEST(ShaderScanner, LinesCountEveryBreakFormAndTheLineDirective) {
  // Four breaks, \r\n, \n\r, \r and \n, each counted once although the first two have two
  // characters: 1 + 4 = 5.
  EXPECT_EQ(ShaderTextScan("a\r\nb\n\rc\rd\ne").lastLine, 5);
  EXPECT_EQ(ShaderTextScan("a\n#LINE 40\nb").lastLine, 40);
  EXPECT_EQ(ShaderTextScan("\"x\ny\" z").lastLine, 2);
  // Nested comment; a break right after a star is consumed without being counted.
  ShaderTextScan nested("/* a /* b */ c */ x");
  ASSERT_EQ(nested.tokens.size(), 1u);
  EXPECT_EQ(nested.tokens[0].text, "x");
  EXPECT_EQ(ShaderTextScan("/* *\n */ x").lastLine, 1);
  // ColorMaterial skips everything, breaks included, up to its mode word.
  ShaderTextScan cm("ColorMaterial\n\n AmbientAndDiffuse x");
  EXPECT_EQ(cm.lastLine, 1);
  ASSERT_EQ(cm.tokens.size(), 3u);
  EXPECT_EQ(cm.tokens[1].kind, COLOR_MATERIAL_MODE);
  EXPECT_EQ(cm.tokens[1].integer, 2);
}

TEST(ShaderScanner, UnclosedCommentAndDirectivesReportAtTheCurrentLine) {
  ShaderTextScan comment("Shader \"a\" /* never closed");
  EXPECT_EQ(comment.errors.First(), "Parse error: Block comment not closed (EOF in comment)");

  ShaderTextScan warning("#warning look here\nx");
  // The message is the rest of the line without the space before it, and scanning goes on to x on
  // the next line.
  ASSERT_EQ(warning.errors.GetEntries().size(), 1u);
  EXPECT_EQ(warning.errors.GetEntries().begin()->message, "look here");
  EXPECT_TRUE(warning.errors.GetEntries().begin()->warning);
  ASSERT_EQ(warning.tokens.size(), 1u);

  // Without a line break after it the directive is incomplete, and that is reported in place of
  // its own text. With the break, below, the text itself becomes the error.
  ShaderTextScan error("x\n#error  broken");
  EXPECT_EQ(error.errors.First(), "Parse error: #error not terminated");
  ShaderTextScan error2("#error bad\n");
  EXPECT_EQ(error2.errors.First(), "bad");
  EXPECT_FALSE(error2.errors.GetEntries().begin()->warning);
}
