/*
 * Builds the default style on first use and returns that same shared instance afterwards.
 */
#include "Components/GridStyle.h"

#include "Components/ModularGridStyle.h"

std::shared_ptr<const GridStyle> GridStyle::defaultStyle()
{
    static const std::shared_ptr<const GridStyle> style
        = std::make_shared<ModularGridStyle>(Qt::Vertical, Tracks::ofMin(100), Tracks::ofFixed(100), 8);
    return style;
}
