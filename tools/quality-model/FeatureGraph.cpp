#include "FeatureGraph.hpp"

#include <string>
#include <vector>

namespace vyr::tools::quality_model {

namespace {

using namespace ov::opset13;

// Side of the square blocks over which local detail and noise are averaged.
constexpr std::size_t BLOCK_SIDE = 8;
// Exponents of the power means over blocks: a high one follows the sharpest blocks (a photograph
// with a blurred background is judged by its subject), a negative one the flattest blocks, where
// noise is not hidden by texture.
constexpr float SHARPEST_EXPONENT = 4.0F;
constexpr float FLATTEST_EXPONENT = -1.0F;
// Added before the logarithm of the two features whose values crowd near zero with a long tail
// (the share of clipped shadows, the block grid): the logarithm spreads the crowd apart, and a
// floor this high keeps an image without any clipped pixel close to one with a few.
constexpr float TAIL_FLOOR = 1e-2F;
// Luminance under and over which a pixel counts as a clipped shadow or highlight.
constexpr float SHADOW_LIMIT = 0.02F;
constexpr float HIGHLIGHT_LIMIT = 0.98F;
// Luminance over which a pixel counts as a bright highlight: over-exposure crowds pixels there
// before it clips them.
constexpr float BRIGHT_LIMIT = 0.9F;

// Added to the total weight of the block sharpness.
constexpr float WEIGHT_FLOOR = 1e-12F;

// Side of the blocks whose means give the brightest and darkest parts of the image: large
// enough that single noisy pixels do not decide them, small enough to find a highlight.
constexpr std::size_t EXTREME_BLOCK_SIDE = 4;

// Side of the blocks a JPEG encoder transforms.
constexpr std::size_t JPEG_BLOCK_SIDE = 8;

// The filters are built from box means rather than 3 x 3 convolutions: the engine's pooling is
// several times faster on a single plane than its convolution.

// Laplacian-type high pass: a pixel minus the mean of its 3 x 3 neighbourhood.
Node laplacianOf(GraphBuilder& graph, const std::string& name, const Node& plane, const Node& box) {
  return graph.subtract(name, plane, box);
}

// The product of second differences along rows and along columns, (1, -2, 1) x (1, -2, 1), up
// to a factor of 9: box(3x3) - box(3x1) - box(1x3) + pixel. It cancels every locally linear
// pattern, so what remains on smooth areas is mostly sensor or compression noise.
Node noiseResidualOf(GraphBuilder& graph, const std::string& name, const Node& plane,
                     const Node& box, const Node& column, const Node& row) {
  auto outer = graph.add(name + "/outer", box, plane);
  auto inner = graph.add(name + "/inner", column, row);
  return graph.subtract(name, outer, inner);
}

// Absolute Laplacian-type high pass of a luminance plane.
Node highPassOf(GraphBuilder& graph, const std::string& name, const Node& plane, const Node& box) {
  return graph.absolute(name + "/abs", laplacianOf(graph, name + "/laplacian", plane, box));
}

// Detail energies are logarithmic, so that ratios between scales become differences for the head.
Node logMeanOf(GraphBuilder& graph, const std::string& name, const Node& highPass) {
  return graph.logarithm(name + "/log_mean", graph.spatialMean(name + "/mean", highPass));
}

// The energy of the sharpest blocks: a photograph with a blurred background is judged by its
// subject.
Node logSharpestOf(GraphBuilder& graph, const std::string& name, const Node& blocks) {
  return graph.logPowerMean(name + "/sharpest", blocks, SHARPEST_EXPONENT);
}

// The log ratio of the detail of a finer scale to that of a coarser one within each part of the
// image (`fine` and `coarse` are the two detail planes pooled into the same blocks), averaged
// with the weight of the coarse detail squared, so that edges and texture decide it and flat
// areas, whose ratio is mostly noise, do not. A blur widens every edge and lowers the ratio at
// the strong structures whatever else the scene holds.
Node blockSharpnessOf(GraphBuilder& graph, const std::string& name, const Node& fine,
                      const Node& coarse) {
  auto ratio = graph.subtract(name + "/ratio", graph.logarithm(name + "/log_fine", fine),
                              graph.logarithm(name + "/log_coarse", coarse));
  auto weight = graph.multiply(name + "/weight", coarse, coarse);
  auto weighted =
      graph.spatialMean(name + "/weighted_mean", graph.multiply(name + "/weighted", ratio, weight));
  // Keeps a flat image, whose weights are all zero, at a ratio of zero.
  auto floor = graph.constant(name + "/floor", ov::Shape{}, {WEIGHT_FLOOR});
  auto total = graph.add(name + "/total", graph.spatialMean(name + "/weight_mean", weight), floor);
  return graph.named(name, std::make_shared<Divide>(weighted, total));
}

// Log ratio of the detail across rows to the detail across columns, made blind to its sign: a
// motion blur smooths along its direction only, while most scenes hold detail in both.
Node anisotropyOf(GraphBuilder& graph, const Node& plane, const Node& column, const Node& row) {
  auto across = [&](const std::string& name, const Node& box) {
    auto highPass = graph.absolute(name + "/abs", graph.subtract(name, plane, box));
    return logMeanOf(graph, name, highPass);
  };
  auto ratio = graph.subtract("direction/ratio", across("direction/horizontal", row),
                              across("direction/vertical", column));
  return graph.absolute("direction/anisotropy", ratio);
}

// How much the differences between neighbouring pixels at one position modulo the JPEG block
// side stand out from those at the other positions, along one axis (2 down the rows, 3 along
// the columns): the log ratio of the largest of the eight position means to their mean. A JPEG
// encoded at the input scale leaves a step at every block edge; the window the tagger cuts
// moves that grid by any offset, so its position is not assumed.
Node blockGridOf(GraphBuilder& graph, const std::string& name, const Node& plane,
                 std::int64_t axis) {
  // Both slices stop a whole block short of the end, so that the count of differences is a
  // multiple of the block side for every input size the network is reshaped to.
  const auto blockSide = static_cast<std::int64_t>(JPEG_BLOCK_SIDE);
  auto cut = [&](const std::string& part, std::int64_t start) {
    return graph.named(
        name + "/" + part,
        std::make_shared<Slice>(plane, graph.axes(name + "/" + part + "/start", {start}),
                                graph.axes(name + "/" + part + "/stop", {start - blockSide}),
                                graph.axes(name + "/" + part + "/step", {1}),
                                graph.axes(name + "/" + part + "/axis", {axis})));
  };
  auto current = cut("current", 0);
  auto nextCut = cut("next", 1);
  auto difference =
      graph.absolute(name + "/abs", graph.subtract(name + "/difference", nextCut, current));
  const std::int64_t across = axis == 3 ? 2 : 3;
  auto profile = graph.named(
      name + "/profile",
      std::make_shared<ReduceMean>(difference, graph.axes(name + "/across", {across}), false));
  auto phases = graph.named(
      name + "/phases",
      std::make_shared<Reshape>(profile, graph.axes(name + "/shape", {1, -1, blockSide}), false));
  auto phaseMeans =
      graph.named(name + "/phase_means",
                  std::make_shared<ReduceMean>(phases, graph.axes(name + "/blocks", {1}), false));
  auto largest = graph.named(
      name + "/largest",
      std::make_shared<ReduceMax>(phaseMeans, graph.axes(name + "/phase_max", {1}), true));
  auto mean = graph.named(
      name + "/mean",
      std::make_shared<ReduceMean>(phaseMeans, graph.axes(name + "/phase_mean", {1}), true));
  return graph.subtract(name, graph.logarithm(name + "/log_largest", largest),
                        graph.logarithm(name + "/log_mean", mean));
}

// The brightest (or darkest) of the block means over every channel of `blocks`, as (1, 1).
// Most photographs reach close to white and to black somewhere; an under-exposure lowers the
// brightest block, a loss of contrast moves both towards mid-grey, whatever the scene's mean.
Node blockExtremeOf(GraphBuilder& graph, const std::string& name, const Node& blocks,
                    bool brightest) {
  auto spatialAxes = graph.axes(name + "/spatial_axes", {2, 3});
  auto channelAxis = graph.axes(name + "/channel_axis", {1});
  // Over the pixels first, (1, C), then over the channels, keeping the (1, 1) of one feature.
  if (brightest) {
    auto perChannel =
        graph.named(name + "/per_channel", std::make_shared<ReduceMax>(blocks, spatialAxes, false));
    return graph.named(name, std::make_shared<ReduceMax>(perChannel, channelAxis, true));
  }
  auto perChannel =
      graph.named(name + "/per_channel", std::make_shared<ReduceMin>(blocks, spatialAxes, false));
  return graph.named(name, std::make_shared<ReduceMin>(perChannel, channelAxis, true));
}

// Hasler and Suesstrunk's colourfulness from the opponent planes R - G and (R + G) / 2 - B.
Node colourfulnessOf(GraphBuilder& graph, const Node& opponent) {
  auto mean = graph.spatialMean("colour/mean", opponent);
  auto deviation = graph.spatialDeviation("colour/deviation", opponent, mean);
  auto sumAxes = graph.axes("colour/sum_axes", {1});
  auto norm = [&](const std::string& name, const Node& pair) {
    auto square = graph.multiply(name + "/square", pair, pair);
    auto sum = graph.named(name + "/sum", std::make_shared<ReduceSum>(square, sumAxes, true));
    return graph.named(name, std::make_shared<Sqrt>(sum));
  };
  auto spread = norm("colour/spread", deviation);
  auto offset = norm("colour/offset", mean);
  auto weight = graph.constant("colour/offset_weight", ov::Shape{}, {0.3F});
  return graph.add("colour/colourfulness", spread,
                   graph.multiply("colour/weighted_offset", offset, weight));
}

}  // namespace

FeatureGraph buildFeatures(GraphBuilder& graph, std::size_t width, std::size_t height) {
  auto input = std::make_shared<Parameter>(ov::element::f32, ov::Shape{1, 3, height, width});
  input->set_friendly_name(INPUT_NAME);
  // Channels are B, G, R; values are scaled to 0..1.
  constexpr float unit = 1.0F / 255.0F;
  auto luminance = graph.convolution("luminance", input, {1, 3, 1, 1},
                                     {0.114F * unit, 0.587F * unit, 0.299F * unit});
  auto half = graph.averagePool("luminance_half", luminance, 2);
  auto quarter = graph.averagePool("luminance_quarter", half, 2);
  // The coarse scales carry most of the weight of the multi-scale target: strong blurs flatten
  // the three finer scales alike and differ only here.
  auto eighth = graph.averagePool("luminance_eighth", quarter, 2);
  auto sixteenth = graph.averagePool("luminance_sixteenth", eighth, 2);

  // The 3 x 3 box mean of the full plane serves both the Laplacian and the noise residual. It is
  // the 1 x 3 mean of the 3 x 1 mean, which the residual needs anyway: the same values (at the
  // border too, where both average the pixels inside the image) for one pass less over the
  // full plane.
  auto column = graph.boxMean("luminance/box_3x1", luminance, 3, 1);
  auto row = graph.boxMean("luminance/box_1x3", luminance, 1, 3);
  auto fullBox = graph.boxMean("luminance/box", column, 1, 3);
  auto fullHighPass = highPassOf(graph, "detail_full", luminance, fullBox);
  auto halfHighPass =
      highPassOf(graph, "detail_half", half, graph.boxMean("luminance_half/box", half, 3, 3));
  auto quarterHighPass = highPassOf(graph, "detail_quarter", quarter,
                                    graph.boxMean("luminance_quarter/box", quarter, 3, 3));
  auto fullDetail = logMeanOf(graph, "detail_full", fullHighPass);
  auto halfDetail = logMeanOf(graph, "detail_half", halfHighPass);
  auto quarterDetail = logMeanOf(graph, "detail_quarter", quarterHighPass);
  auto eighthDetail = logMeanOf(graph, "detail_eighth",
                                highPassOf(graph, "detail_eighth", eighth,
                                           graph.boxMean("luminance_eighth/box", eighth, 3, 3)));
  auto sixteenthDetail =
      logMeanOf(graph, "detail_sixteenth",
                highPassOf(graph, "detail_sixteenth", sixteenth,
                           graph.boxMean("luminance_sixteenth/box", sixteenth, 3, 3)));
  auto fullBlocks = graph.averagePool("detail_full/blocks", fullHighPass, BLOCK_SIDE);
  auto fullSharpest = logSharpestOf(graph, "detail_full", fullBlocks);
  auto halfSharpest = logSharpestOf(
      graph, "detail_half", graph.averagePool("detail_half/blocks", halfHighPass, BLOCK_SIDE));
  // The full plane's blocks over the same parts of the image at the half and quarter scale.
  auto halfSharpnessBlocks =
      graph.averagePool("sharpness/half_blocks", halfHighPass, BLOCK_SIDE / 2);
  auto quarterSharpnessBlocks =
      graph.averagePool("sharpness/quarter_blocks", quarterHighPass, BLOCK_SIDE / 4);
  auto fullToHalfBlocks =
      blockSharpnessOf(graph, "sharpness/full_half", fullBlocks, halfSharpnessBlocks);
  auto halfToQuarterBlocks = blockSharpnessOf(graph, "sharpness/half_quarter", halfSharpnessBlocks,
                                              quarterSharpnessBlocks);

  auto residual = graph.absolute(
      "noise/abs", noiseResidualOf(graph, "noise/residual", luminance, fullBox, column, row));
  auto residualBlocks = graph.averagePool("noise/blocks", residual, BLOCK_SIDE);
  auto noiseFloor = graph.logPowerMean("noise/floor", residualBlocks, FLATTEST_EXPONENT);
  auto residualEnergy =
      graph.logarithm("noise/log_mean", graph.spatialMean("noise/mean", residual));
  // Scale ratios and the residual's share of the detail describe the spectrum's shape, which
  // depends far less on the scene than the energies themselves.
  auto fullToHalf = graph.subtract("ratio/full_half", fullDetail, halfDetail);
  auto halfToQuarter = graph.subtract("ratio/half_quarter", halfDetail, quarterDetail);
  auto quarterToEighth = graph.subtract("ratio/quarter_eighth", quarterDetail, eighthDetail);
  auto eighthToSixteenth = graph.subtract("ratio/eighth_sixteenth", eighthDetail, sixteenthDetail);
  auto sharpFullToHalf = graph.subtract("ratio/sharp_full_half", fullSharpest, halfSharpest);
  auto residualToDetail = graph.subtract("ratio/residual_detail", residualEnergy, fullDetail);

  auto meanLuminance = graph.spatialMean("exposure/mean", luminance);
  auto shadows =
      graph.logarithm("exposure/log_shadows",
                      graph.share("exposure/shadows", luminance, SHADOW_LIMIT, true), TAIL_FLOOR);
  auto highlights = graph.share("exposure/highlights", luminance, HIGHLIGHT_LIMIT, false);
  auto bright = graph.share("exposure/bright", luminance, BRIGHT_LIMIT, false);
  // Each plane is pooled into blocks once, for its brightest and its darkest block.
  auto luminanceBlocks =
      graph.averagePool("exposure/luminance_blocks", luminance, EXTREME_BLOCK_SIDE);
  auto brightest = blockExtremeOf(graph, "exposure/brightest", luminanceBlocks, true);
  auto darkest = blockExtremeOf(graph, "exposure/darkest", luminanceBlocks, false);
  // The colour channels clip one by one, so the brightest block of any channel tells more than
  // that of luminance; the input is scaled to 0..1 after the reduction, on two values only.
  auto channelBlocks = graph.averagePool("exposure/channel_blocks", input, EXTREME_BLOCK_SIDE);
  auto channelUnit = graph.constant("exposure/channel_unit", ov::Shape{}, {unit});
  auto brightestChannel = graph.multiply(
      "exposure/brightest_channel",
      blockExtremeOf(graph, "exposure/brightest_channel/raw", channelBlocks, true), channelUnit);
  auto darkestChannel = graph.multiply(
      "exposure/darkest_channel",
      blockExtremeOf(graph, "exposure/darkest_channel/raw", channelBlocks, false), channelUnit);
  // Over-exposure clips the colour channels one by one, long before luminance clips.
  auto brightestChannelOfPixel = graph.named(
      "exposure/pixel_channel_max",
      std::make_shared<ReduceMax>(input, graph.axes("exposure/pixel_channel_axis", {1}), true));
  auto clippedChannel = graph.share("exposure/clipped_channel", brightestChannelOfPixel,
                                    HIGHLIGHT_LIMIT * 255.0F, false);
  auto brightChannel =
      graph.share("exposure/bright_channel", brightestChannelOfPixel, BRIGHT_LIMIT * 255.0F, false);
  auto contrast = graph.logarithm(
      "contrast", graph.spatialDeviation("contrast/deviation", luminance, meanLuminance));
  // Colourfulness from the 4 x 4 block means of the channels: a scene's colours keep their spread
  // at that scale, and the opponent planes at full size cost most of a millisecond.
  auto opponent = graph.convolution("colour/opponent", channelBlocks, {2, 3, 1, 1},
                                    {0, -unit, unit, -unit, 0.5F * unit, 0.5F * unit});
  auto colourfulness = colourfulnessOf(graph, opponent);
  auto anisotropy = anisotropyOf(graph, luminance, column, row);
  auto blockGrid =
      graph.logarithm("blocks/log_grid",
                      graph.add("blocks/grid", blockGridOf(graph, "blocks/rows", luminance, 2),
                                blockGridOf(graph, "blocks/columns", luminance, 3)),
                      TAIL_FLOOR);

  ov::OutputVector parts = {
      fullDetail,       fullToHalf,         halfToQuarter,    fullSharpest,
      sharpFullToHalf,  noiseFloor,         residualToDetail, meanLuminance,
      shadows,          highlights,         bright,           brightest,
      darkest,          brightestChannel,   darkestChannel,   contrast,
      colourfulness,    anisotropy,         blockGrid,        clippedChannel,
      brightChannel,    eighthDetail,       quarterToEighth,  eighthToSixteenth,
      fullToHalfBlocks, halfToQuarterBlocks};
  auto features = graph.named("features", std::make_shared<Concat>(parts, 1));
  return {input, features};
}

}  // namespace vyr::tools::quality_model
