#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kelvor3/formats/x3d_image_urls.hpp"
#include "support/model_texts.hpp"

namespace {

constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();

// An X3D document and the ImageTexture urls read from it.
struct document_case {
  std::string label;
  std::string text;
  std::vector<std::string> urls;
};

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// A document whose elements nest levels deep, the deepest an ImageTexture.
std::string nested(std::size_t levels) {
  return repeated("<Group>", levels - 1) + R"(<ImageTexture url='"deep.png"'></ImageTexture>)" +
         repeated("</Group>", levels - 1);
}

TEST(x3d_image_urls, the_urls_of_image_textures_are_read_with_their_xml_references_decoded) {
  const document_case cases[] = {
      {"the quoted url of a model", model_texts::x3d_textured(R"("Old Chair.png")", "Old Chair"),
       {R"("Old Chair.png")"}},
      {"a url without quotes", model_texts::x3d_textured("Old%20Chair.png", "Old Chair"), {"Old%20Chair.png"}},
      {"references",
       R"(<X3D><ImageTexture url="&quot;A&amp;B&#39;s.png&quot; &quot;&#x43;&lt;&gt;&apos;.png&quot;"/></X3D>)",
       {R"("A&B's.png" "C<>'.png")"}},
      {"a character reference beyond ASCII", "<X3D><ImageTexture url='\"&#228;.png\"'/></X3D>",
       {"\"\xC3\xA4.png\""}},
      {"every image texture, in document order",
       "<?xml version='1.0'?>\n<!DOCTYPE X3D PUBLIC 'ISO//Web3D//DTD X3D 3.3//EN' 'x3d-3.3.dtd'>\n"
       "<X3D><Scene><Shape><Appearance><ImageTexture DEF='t' url='\"a.png\"'></ImageTexture></Appearance></Shape>"
       "<Transform><Shape><Appearance><ImageTexture USE='t'/></Appearance></Shape>"
       "<Group><ImageTexture url='\"b.png\" \"c.png\"'/></Group></Transform></Scene></X3D>",
       {"\"a.png\"", "\"b.png\" \"c.png\""}},
      {"a byte-order mark and a document type with its own declarations",
       "\xEF\xBB\xBF<!DOCTYPE X3D [ <!ENTITY e 'x'> <!ATTLIST ImageTexture url CDATA #IMPLIED> ]>"
       "<X3D><ImageTexture url='a.png'/></X3D>",
       {"a.png"}},
      // Only elements count: not text, comments, CDATA or other nodes that name one, nor other
      // elements' urls.
      {"what only looks like an image texture",
       "<X3D><!-- <ImageTexture url='c.png'/> --><![CDATA[<ImageTexture url='d.png'/>]]>"
       "<?pi <ImageTexture url='p.png'/> ?><MovieTexture url='m.mpg'/><imagetexture url='l.png'/>"
       "<Inline url='i.x3d'/><ImageTexture DEF='none'/>&lt;ImageTexture url='t.png'/&gt;"
       "<WorldInfo title='&lt;ImageTexture url=\"w.png\"/&gt;'/><ImageTexture url='a.png'/></X3D>",
       {"a.png"}},
      // Nesting in comments, CDATA and attribute values is no nesting.
      {"markup that opens no element",
       "<X3D><!--" + repeated("<Group>", 2000) + "--><![CDATA[" + repeated("<Group>", 2000) + "]]><WorldInfo title='" +
           repeated("<Group>", 2000) + "'/>" + nested(3) + "</X3D>",
       {"\"deep.png\""}},
      {"nesting as deep as is read", nested(kelvor3::x3d_deepest_nesting), {"\"deep.png\""}},
  };
  for (const document_case& c : cases)
    EXPECT_EQ(kelvor3::x3d_image_texture_urls(c.text, unlimited), c.urls) << c.label;
}

// A document the reader cannot take gives no urls, and reading it neither crashes nor hangs.
TEST(x3d_image_urls, a_document_that_cannot_be_read_gives_no_urls) {
  const std::string image = "<ImageTexture url='a.png'/>";
  const document_case cases[] = {
      {"no text", "", {}},
      {"an element left open", "<X3D>" + image, {}},
      {"an unquoted attribute", "<X3D>" + image + "<ImageTexture url=b.png/></X3D>", {}},
      {"an attribute value left open", "<X3D>" + image + "<ImageTexture url='b.png/></X3D>", {}},
      {"a comment left open", "<X3D>" + image + "<!-- </X3D>", {}},
      {"a character reference without its end", "<X3D>" + image + "<ImageTexture url='&#65.png'/></X3D>", {}},
      {"text before the root", "x3d <X3D>" + image + "</X3D>", {}},
      {"a NUL byte", std::string("<X3D>") + image + std::string(1, '\0') + "</X3D>", {}},
      {"binary bytes", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), {}},
      {"nesting deeper than is read", nested(kelvor3::x3d_deepest_nesting + 1), {}},
      // Far deeper than the stack would hold, were the reader let follow it.
      {"a million levels", "<X3D>" + repeated("<Group>", 1000000) + image, {}},
      {"a million levels closed", nested(1000000), {}},
  };
  for (const document_case& c : cases)
    EXPECT_EQ(kelvor3::x3d_image_texture_urls(c.text, unlimited), c.urls) << c.label;
}

// Reading takes 1 KiB per element, attribute and run of text and 4 bytes per byte of text: a
// document that would take more than the budget is not read.
TEST(x3d_image_urls, a_document_past_the_memory_budget_gives_no_urls) {
  const std::string small = "<X3D><ImageTexture url='a.png'/></X3D>";  // 3 nodes, 38 bytes
  EXPECT_EQ(kelvor3::x3d_image_texture_urls(small, 3 * 1024 + 38 * 4), std::vector<std::string>{"a.png"});
  EXPECT_TRUE(kelvor3::x3d_image_texture_urls(small, 3 * 1024 + 38 * 4 - 1).empty());
  EXPECT_TRUE(kelvor3::x3d_image_texture_urls(small, 0).empty());
  // A hundred thousand empty elements would take a hundred megabytes: not read under 64 MiB.
  const std::string many = "<X3D>" + repeated("<Group/>", 100000) + "<ImageTexture url='a.png'/></X3D>";
  EXPECT_TRUE(kelvor3::x3d_image_texture_urls(many, std::uint64_t(64) << 20).empty());
  EXPECT_EQ(kelvor3::x3d_image_texture_urls(many, unlimited), std::vector<std::string>{"a.png"});
}

}  // namespace
