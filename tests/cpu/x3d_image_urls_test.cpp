#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvor3/formats/x3d_image_urls.hpp"
#include "support/model_texts.hpp"

namespace {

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
      {"blanks in a value and references that are none",
       "<X3D><ImageTexture url='\"a\tb\n.png\"\r\n\"&#65.png\" \"&e;.png\" \"&#xD800;.png\"'/></X3D>",
       {"\"a b .png\"  \"&#65.png\" \"&e;.png\" \"&#xD800;.png\""}},
      {"every image texture, in document order",
       "<?xml version='1.0'?>\n<!DOCTYPE X3D PUBLIC 'ISO//Web3D//DTD X3D 3.3//EN' 'x3d-3.3.dtd'>\n"
       "<X3D><Scene><Shape><Appearance><ImageTexture DEF='t' url='\"a.png\"'></ImageTexture></Appearance></Shape>"
       "<Transform><Shape><Appearance><ImageTexture USE='t'/></Appearance></Shape>"
       "<Group><ImageTexture\n  repeatS = \"false\"\turl = '\"b.png\" \"c.png\"'/></Group></Transform></Scene></X3D>",
       {"\"a.png\"", "\"b.png\" \"c.png\""}},
      {"a byte-order mark and a document type with its own declarations",
       "\xEF\xBB\xBF<!DOCTYPE X3D [ <!ENTITY e '<ImageTexture url=\"e.png\"/>'> <!ATTLIST ImageTexture url CDATA "
       "#IMPLIED> ]><X3D><ImageTexture url='a.png'/></X3D>",
       {"a.png"}},
      // Only elements count: not text, comments, CDATA or other nodes that name one, nor other
      // elements' urls.
      {"what only looks like an image texture",
       "<X3D><!-- <ImageTexture url='c.png'/> --><![CDATA[<ImageTexture url='d.png'/>]]>"
       "<?pi <ImageTexture url='p.png'/> ?><MovieTexture url='m.mpg'/><imagetexture url='l.png'/>"
       "<Inline url='i.x3d'/><ImageTexture DEF='none'/>&lt;ImageTexture url='t.png'/&gt;"
       "<ImageTextureAtlas url='x.png'/><WorldInfo title='&lt;ImageTexture url=\"w.png\"/&gt;' "
       "info='<ImageTexture url=\"v.png\"/>'/><ImageTexture url='a.png'/></X3D>",
       {"a.png"}},
      // No stack follows the elements: a million levels are read as one.
      {"a million levels", nested(1000000), {"\"deep.png\""}},
  };
  for (const document_case& c : cases) EXPECT_EQ(kelvor3::x3d_image_texture_urls(c.text), c.urls) << c.label;
}

// A damaged document gives the urls of the start tags it holds whole; reading it neither
// crashes nor hangs.
TEST(x3d_image_urls, a_damaged_document_gives_the_urls_of_its_whole_tags) {
  const std::string image = "<ImageTexture url='a.png'/>";
  const document_case cases[] = {
      {"no text", "", {}},
      {"binary bytes", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR<", 17), {}},
      {"an element left open", "<X3D>" + image, {"a.png"}},
      {"a NUL byte", std::string("<X3D>") + std::string(1, '\0') + image + "</X3D>", {"a.png"}},
      {"an unquoted attribute", "<X3D><ImageTexture url=b.png/>" + image + "</X3D>", {"a.png"}},
      {"stray bytes in a tag", "<X3D><ImageTexture \"x\" = / url='b.png'>" + image + "</X3D>", {"b.png", "a.png"}},
      {"a tag cut off", "<X3D>" + image + "<ImageTexture url='b.png'", {"a.png"}},
      {"an attribute value left open", "<X3D>" + image + "<ImageTexture url='b.png/></X3D>", {"a.png"}},
      {"a tag broken by another", "<X3D><ImageTexture url='b.png'" + image + "</X3D>", {"a.png"}},
      {"a comment left open", "<X3D>" + image + "<!-- " + image, {"a.png"}},
      {"a document type left open", "<!DOCTYPE X3D [ " + image, {}},
      {"a lone '<' at the end", "<X3D>" + image + "<", {"a.png"}},
  };
  for (const document_case& c : cases) EXPECT_EQ(kelvor3::x3d_image_texture_urls(c.text), c.urls) << c.label;
}

// An X3D url is a list of strings in quotes, each value a URI; one written without quotes is one
// value as it stands.
TEST(x3d_image_urls, a_url_means_the_files_of_each_of_its_values) {
  struct url_case {
    std::string url;
    std::vector<std::string> files;
  };
  const url_case cases[] = {
      {R"("Old Chair.png")", {"Old Chair.png"}},
      {R"("Old%20Chair.png" "tex/b.png")", {"Old%20Chair.png", "Old Chair.png", "tex/b.png"}},
      {" \t\"a.png\",\"b.png\" , \n\"c.png\"\r\n", {"a.png", "b.png", "c.png"}},
      {"Old%20Chair.png", {"Old%20Chair.png", "Old Chair.png"}},
      {" Old Chair.png\n", {"Old Chair.png"}},
      // Inside quotes \" is a quote and \\ a backslash; other backslashes stand as they are.
      {R"("say \"hi\".png" "back\\slash.png" "tex\wood.png")", {"say \"hi\".png", "back\\slash.png", "tex\\wood.png"}},
      {R"("file:Old%20Chair.png")", {"file:Old%20Chair.png", "file:Old Chair.png", "Old%20Chair.png", "Old Chair.png"}},
      {R"("data:image/png;base64,iVBORw0KGgo=" "Chair.png")", {"Chair.png"}},
      {R"("a.png" "a.png")", {"a.png"}},
      {R"("" "a.png")", {"a.png"}},
      {"", {}},
      {" \n", {}},
      // What follows a quote left open or text outside quotes is no value.
      {R"("a.png" "b.png)", {"a.png"}},
      {R"("a.png" b.png "c.png")", {"a.png"}},
      {R"("a.png\")", {}},
  };
  for (const url_case& c : cases)
    EXPECT_EQ(kelvor3::x3d_url_file_names(c.url), c.files) << c.url;
}

}  // namespace
