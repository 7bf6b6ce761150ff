#pragma once

// Sizes, fonts and layout options that several pages share, so that the pages look alike.

#include "toolkit/Grid.h"
#include "toolkit/LayoutOptions.h"
#include "toolkit/NamedSize.h"

namespace quillmere::app {

// Captions, item texts and the settings form.
inline constexpr toolkit::NamedSize EmphasisFontSize = toolkit::NamedSize::Large;
// The timing panes, the times of the record list and the edit page.
inline constexpr toolkit::NamedSize PaneFontSize = toolkit::NamedSize::Medium;

// Labels that stand alone in their cell.
inline constexpr toolkit::LayoutOptions LabelLayoutOption = toolkit::LayoutOptions::Center;
// Rows, entries and row grids take the whole width they are given.
inline constexpr toolkit::LayoutOptions RowLayoutOption = toolkit::LayoutOptions::FillAndExpand;
// Shown times and the buttons under them sit in the middle of their column.
inline constexpr toolkit::LayoutOptions TimeLabelLayoutOption = toolkit::LayoutOptions::CenterAndExpand;
// Buttons at the end of a row.
inline constexpr toolkit::LayoutOptions ButtonLayoutOption = toolkit::LayoutOptions::End;

// The three pane columns share the width equally.
inline constexpr toolkit::GridLength PaneColumnWidth = toolkit::GridLength::Star(1);
inline constexpr toolkit::GridLength MainColumnWidth = toolkit::GridLength::Star(1);
// Rows take the height their content asks for, so a row holding a nested grid is never clipped.
inline constexpr toolkit::GridLength MainRowHeight = toolkit::GridLength::Auto();

}  // namespace quillmere::app
