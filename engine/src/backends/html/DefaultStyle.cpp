// The style sheet under every page's own: what a browser does without being told. Only what the
// layout engine understands, and only what pages shown in a game view plausibly use.
#include "backends/html/HtmlPage.h"

namespace zen::html {

// Returns the text that sharedContext() parses once, at the first page, as the master style sheet,
// so a change here reaches every page. Page styles are applied over it and win where both set the
// same property. The 16px body size matches get_default_font_size() in the page's container; keep
// the two in step.
const char* defaultStyleSheet()
{
    // Rules of equal weight are settled by order, so moving them can change the result: img is
    // first inline and then inline-block, and the later rule holds. Nested lists win over the
    // plain ul rule by being more specific. Sizes in em follow the element's own font: in a 16px
    // body an h1 is 32px with vertical margins of 0.67 times that, about 21px. The raw string ends
    // at its closing delimiter, so that sequence must not occur in the sheet.
    return R"css(
html { display: block; position: relative; }
head, style, script, title, meta, link, template, noscript { display: none; }
body { display: block; margin: 8px; color: #000000; font-family: sans-serif; font-size: 16px; line-height: normal; }

div, p, section, article, header, footer, nav, main, aside, address, figure, figcaption,
blockquote, center, form, fieldset, hr, pre, dl, dt, dd { display: block; }
p, dl, pre, figure { margin-top: 1em; margin-bottom: 1em; }
blockquote { margin: 1em 40px; }
dd { margin-left: 40px; }
center { text-align: center; }
pre { white-space: pre; font-family: monospace; }
hr { border: 1px inset #808080; margin: 0.5em auto; }

h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; }
h1 { font-size: 2em; margin: 0.67em 0; }
h2 { font-size: 1.5em; margin: 0.83em 0; }
h3 { font-size: 1.17em; margin: 1em 0; }
h4 { margin: 1.33em 0; }
h5 { font-size: 0.83em; margin: 1.67em 0; }
h6 { font-size: 0.67em; margin: 2.33em 0; }

ul, ol, menu { display: block; margin: 1em 0; padding-left: 40px; }
ul, menu { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
li { display: list-item; }

table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }

a, span, img, b, strong, i, em, u, small, big, sub, sup, code, label, font { display: inline; }
a { color: #0000ee; text-decoration: underline; cursor: pointer; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
code, kbd, samp, tt { font-family: monospace; }
img { display: inline-block; }
)css";
}

} // namespace zen::html
