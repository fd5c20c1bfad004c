#include "QualityNetworkGraph.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>
#include <openvino/runtime/intel_cpu/properties.hpp>

namespace vyr::tools::quality_model {

namespace {

using namespace ov::opset13;
using Node = ov::Output<ov::Node>;

constexpr const char* INPUT_NAME = "image";
constexpr const char* OUTPUT_NAME = "quality";
constexpr const char* CAUSES_NAME = "causes";

// Side of the square blocks over which local detail and noise are averaged.
constexpr std::size_t BLOCK_SIDE = 8;
// Added before every logarithm and power, so that a flat or black image stays finite.
constexpr float LOG_FLOOR = 1e-4F;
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

// detail, its ratios full/half and half/quarter, sharpest blocks, their ratio full/half, noise
// floor, residual/detail, mean luminance, clipped shadows, clipped highlights, bright
// highlights, brightest and darkest block of luminance and of any colour channel, contrast,
// colourfulness, direction of the detail, JPEG block grid, pixels with a clipped or bright
// colour channel, detail at an eighth and its ratios quarter/eighth and eighth/sixteenth, block
// sharpness full/half and half/quarter: the order of the parts in buildFeatures.
constexpr std::size_t FEATURE_COUNT = 26;
// Side of the blocks a JPEG encoder transforms.
constexpr std::size_t JPEG_BLOCK_SIDE = 8;

// Every node gets an explicit name: the serialised file then does not depend on how many
// nodes the process created before, which keeps the written files reproducible.
class GraphBuilder {
 public:
  template <typename Operation>
  Node named(const std::string& name, std::shared_ptr<Operation> node) {
    node->set_friendly_name(name);
    return node->output(0);
  }

  Node constant(const std::string& name, const ov::Shape& shape, const std::vector<float>& values) {
    return named(name, Constant::create(ov::element::f32, shape, values));
  }

  Node axes(const std::string& name, const std::vector<std::int64_t>& values) {
    return named(name, Constant::create(ov::element::i64, ov::Shape{values.size()}, values));
  }

  Node convolution(const std::string& name, const Node& input, const ov::Shape& kernelShape,
                   const std::vector<float>& kernel) {
    auto weights = constant(name + "/kernel", kernelShape, kernel);
    return named(name, std::make_shared<Convolution>(input, weights, ov::Strides{1, 1},
                                                     ov::CoordinateDiff{0, 0},
                                                     ov::CoordinateDiff{0, 0}, ov::Strides{1, 1}));
  }

  Node averagePool(const std::string& name, const Node& input, std::size_t side) {
    return named(name, std::make_shared<AvgPool>(input, ov::Strides{side, side}, ov::Shape{0, 0},
                                                 ov::Shape{0, 0}, ov::Shape{side, side}, true,
                                                 ov::op::RoundingType::FLOOR));
  }

  // Mean of the `rows` x `columns` neighbourhood of every pixel, the image size kept; at the
  // border only the pixels inside the image are averaged.
  Node boxMean(const std::string& name, const Node& input, std::size_t rows, std::size_t columns) {
    return named(
        name, std::make_shared<AvgPool>(input, ov::Strides{1, 1}, ov::Shape{rows / 2, columns / 2},
                                        ov::Shape{rows / 2, columns / 2}, ov::Shape{rows, columns},
                                        true, ov::op::RoundingType::FLOOR));
  }

  // Mean over all pixels: (1, C, H, W) -> (1, C), whatever H and W the network is reshaped to.
  Node spatialMean(const std::string& name, const Node& input) {
    return named(name, std::make_shared<ReduceMean>(input, axes(name + "/axes", {2, 3}), false));
  }

  Node logarithm(const std::string& name, const Node& input, float lowest = LOG_FLOOR) {
    auto floor = constant(name + "/floor", ov::Shape{}, {lowest});
    auto lifted = named(name + "/lifted", std::make_shared<Add>(input, floor));
    return named(name, std::make_shared<Log>(lifted));
  }

  // log((mean((x + floor)^p))^(1/p)) over all pixels.
  Node logPowerMean(const std::string& name, const Node& input, float exponent) {
    auto floor = constant(name + "/floor", ov::Shape{}, {LOG_FLOOR});
    auto lifted = named(name + "/lifted", std::make_shared<Add>(input, floor));
    auto power = constant(name + "/exponent", ov::Shape{}, {exponent});
    auto raised = named(name + "/raised", std::make_shared<Power>(lifted, power));
    auto mean = spatialMean(name + "/mean", raised);
    auto inverse = constant(name + "/inverse", ov::Shape{}, {1.0F / exponent});
    return multiply(name, named(name + "/log", std::make_shared<Log>(mean)), inverse);
  }

  Node subtract(const std::string& name, const Node& a, const Node& b) {
    return named(name, std::make_shared<Subtract>(a, b));
  }

  Node absolute(const std::string& name, const Node& input) {
    return named(name, std::make_shared<Abs>(input));
  }

  // Share of pixels on the given side of `limit`.
  Node share(const std::string& name, const Node& input, float limit, bool below) {
    auto threshold = constant(name + "/limit", ov::Shape{}, {limit});
    Node mask = below ? named(name + "/mask", std::make_shared<Less>(input, threshold))
                      : named(name + "/mask", std::make_shared<Greater>(input, threshold));
    auto asFloat = named(name + "/float", std::make_shared<Convert>(mask, ov::element::f32));
    return spatialMean(name, asFloat);
  }

  // Standard deviation per channel over all pixels, as (1, C).
  Node spatialDeviation(const std::string& name, const Node& input, const Node& mean) {
    auto square = named(name + "/square", std::make_shared<Multiply>(input, input));
    auto meanSquare = spatialMean(name + "/mean_square", square);
    auto squaredMean = named(name + "/squared_mean", std::make_shared<Multiply>(mean, mean));
    auto variance = named(name + "/variance", std::make_shared<Subtract>(meanSquare, squaredMean));
    auto zero = constant(name + "/zero", ov::Shape{}, {0.0F});
    auto clamped = named(name + "/clamped", std::make_shared<Maximum>(variance, zero));
    return named(name, std::make_shared<Sqrt>(clamped));
  }

  Node add(const std::string& name, const Node& a, const Node& b) {
    return named(name, std::make_shared<Add>(a, b));
  }

  Node multiply(const std::string& name, const Node& a, const Node& b) {
    return named(name, std::make_shared<Multiply>(a, b));
  }
};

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

struct FeatureGraph {
  std::shared_ptr<Parameter> input;
  Node features;  // (1, featureCount())
};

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

// A head's sigmoid output, named under `prefix`. The standardisation is folded into the first
// layer: W (f - m) / s + b equals (W / s) f + (b - W m / s).
Node buildSigmoidHead(GraphBuilder& graph, const Node& features, const QualityHead& head,
                      const std::string& prefix) {
  const std::size_t count = head.featureMean.size();
  std::vector<float> weights(count * head.hiddenCount);
  std::vector<float> bias(head.hiddenCount);
  for (std::size_t h = 0; h < head.hiddenCount; ++h) {
    double shifted = head.hiddenBias[h];
    for (std::size_t f = 0; f < count; ++f) {
      const double w = static_cast<double>(head.hiddenWeights[h * count + f]) /
                       static_cast<double>(head.featureScale[f]);
      weights[f * head.hiddenCount + h] = static_cast<float>(w);
      shifted -= w * static_cast<double>(head.featureMean[f]);
    }
    bias[h] = static_cast<float>(shifted);
  }
  auto hiddenWeights =
      graph.constant(prefix + "/hidden/weights", {count, head.hiddenCount}, weights);
  auto hiddenLinear = graph.named(prefix + "/hidden/linear",
                                  std::make_shared<MatMul>(features, hiddenWeights, false, false));
  auto hiddenBias = graph.constant(prefix + "/hidden/bias", {1, head.hiddenCount}, bias);
  auto hidden = graph.named(
      prefix + "/hidden",
      std::make_shared<Tanh>(graph.add(prefix + "/hidden/biased", hiddenLinear, hiddenBias)));
  auto outputWeights =
      graph.constant(prefix + "/output/weights", {head.hiddenCount, 1}, head.outputWeights);
  auto outputLinear = graph.named(prefix + "/output/linear",
                                  std::make_shared<MatMul>(hidden, outputWeights, false, false));
  auto outputBias = graph.constant(prefix + "/output/bias", {1, 1}, {head.outputBias});
  return graph.named(
      prefix + "/output/spread",
      std::make_shared<Sigmoid>(graph.add(prefix + "/output/biased", outputLinear, outputBias)));
}

Node buildHead(GraphBuilder& graph, const Node& features, const QualityHead& head) {
  auto spread = buildSigmoidHead(graph, features, head, "head");
  // Back onto the scale of the target: 1 - (1 - spread)^scoreExponent.
  auto one = graph.constant("head/output/one", ov::Shape{}, {1.0F});
  auto exponent = graph.constant("head/output/exponent", ov::Shape{}, {head.scoreExponent});
  auto complement = graph.subtract("head/output/complement", one, spread);
  auto raised = graph.named("head/output/raised", std::make_shared<Power>(complement, exponent));
  return graph.subtract(OUTPUT_NAME, one, raised);
}

// The cause heads side by side: one strength in [0, 1] per cause, in the order given.
Node buildCauses(GraphBuilder& graph, const Node& features, const std::vector<QualityHead>& heads) {
  ov::OutputVector strengths;
  for (std::size_t c = 0; c < heads.size(); ++c) {
    strengths.push_back(buildSigmoidHead(graph, features, heads[c], "causes/" + std::to_string(c)));
  }
  return graph.named(CAUSES_NAME, std::make_shared<Concat>(strengths, 1));
}

std::shared_ptr<ov::Model> modelOf(const std::vector<Node>& outputs,
                                   const std::shared_ptr<Parameter>& input, const char* name) {
  ov::ResultVector results;
  for (const Node& output : outputs) {
    auto result = std::make_shared<Result>(output);
    result->set_friendly_name(output.get_node()->get_friendly_name() + "/result");
    results.push_back(result);
  }
  return std::make_shared<ov::Model>(results, ov::ParameterVector{input}, name);
}

void checkHead(const QualityHead& head, std::size_t count) {
  if (head.hiddenCount == 0 || head.featureMean.size() != count ||
      head.featureScale.size() != count || head.hiddenWeights.size() != count * head.hiddenCount ||
      head.hiddenBias.size() != head.hiddenCount || head.outputWeights.size() != head.hiddenCount) {
    throw std::invalid_argument("writeQualityNetwork: head sizes do not match the features");
  }
  if (!(head.scoreExponent > 0.0F)) {
    throw std::invalid_argument("writeQualityNetwork: the score exponent must be positive");
  }
}

// The network's own features, then those of the pretrained feature network at
// `pretrainedFeatures` (empty for none), which reads the same input.
Node allFeatures(const FeatureGraph& built, const std::string& pretrainedFeatures) {
  if (pretrainedFeatures.empty()) {
    return built.features;
  }
  ov::Core core;
  const std::shared_ptr<ov::Model> pretrained = core.read_model(pretrainedFeatures);
  const auto parameter = pretrained->get_parameters().at(0);
  if (parameter->get_output_shape(0) != built.input->get_output_shape(0)) {
    throw std::invalid_argument("writeQualityNetwork: the pretrained features take another input");
  }
  const Node extra = pretrained->get_results().at(0)->input_value(0);
  parameter->output(0).replace(built.input->output(0));
  auto all = std::make_shared<Concat>(ov::OutputVector{built.features, extra}, 1);
  all->set_friendly_name("features/with_pretrained");
  return all;
}

std::size_t featureCountOf(const std::string& pretrainedFeatures) {
  if (pretrainedFeatures.empty()) {
    return FEATURE_COUNT;
  }
  ov::Core core;
  return FEATURE_COUNT + ov::shape_size(core.read_model(pretrainedFeatures)->output(0).get_shape());
}

}  // namespace

std::size_t featureCount() { return FEATURE_COUNT; }

struct NetworkRunner::Engine {
  ov::Core core;
  ov::CompiledModel compiled;
  ov::InferRequest request;
  ov::Shape inputShape;
  std::size_t outputCount = 0;

  void compile(const std::shared_ptr<ov::Model>& model) {
    // Float32 as the library computes by default: the CPU plug-in would otherwise pick bfloat16
    // on CPUs that have it, and the calibration would depend on the machine.
    compiled = core.compile_model(model, "CPU", ov::inference_num_threads(1), ov::num_streams(1),
                                  ov::hint::inference_precision(ov::element::f32),
                                  ov::hint::execution_mode(ov::hint::ExecutionMode::ACCURACY),
                                  ov::intel_cpu::denormals_optimization(false));
    request = compiled.create_infer_request();
    inputShape = model->input().get_shape();
    outputCount = model->outputs().size();
  }
};

NetworkRunner::NetworkRunner() : engine(std::make_unique<Engine>()) {}

NetworkRunner::~NetworkRunner() = default;

std::unique_ptr<NetworkRunner> NetworkRunner::features(std::size_t width, std::size_t height) {
  std::unique_ptr<NetworkRunner> runner(new NetworkRunner());
  try {
    GraphBuilder graph;
    auto built = buildFeatures(graph, width, height);
    runner->engine->compile(modelOf({built.features}, built.input, "image-quality-features"));
  } catch (const ov::Exception& error) {
    throw std::runtime_error(std::string("NetworkRunner::features: ") + error.what());
  }
  return runner;
}

std::unique_ptr<NetworkRunner> NetworkRunner::read(const char* definitionPath,
                                                   const char* weightsPath) {
  std::unique_ptr<NetworkRunner> runner(new NetworkRunner());
  try {
    runner->engine->compile(runner->engine->core.read_model(definitionPath, weightsPath));
  } catch (const ov::Exception& error) {
    throw std::runtime_error(std::string("NetworkRunner::read: ") + error.what());
  }
  return runner;
}

std::vector<float> NetworkRunner::run(const std::vector<float>& planarBgr) {
  if (planarBgr.size() != ov::shape_size(engine->inputShape)) {
    throw std::invalid_argument("NetworkRunner::run: image size does not match the input");
  }
  try {
    ov::Tensor input = engine->request.get_input_tensor();
    std::copy(planarBgr.begin(), planarBgr.end(), input.data<float>());
    engine->request.infer();
    std::vector<float> values;
    for (std::size_t output = 0; output < engine->outputCount; ++output) {
      const ov::Tensor tensor = engine->request.get_output_tensor(output);
      const float* data = tensor.data<const float>();
      values.insert(values.end(), data, data + tensor.get_size());
    }
    return values;
  } catch (const ov::Exception& error) {
    throw std::runtime_error(std::string("NetworkRunner::run: ") + error.what());
  }
}

void writeQualityNetwork(const char* definitionPath, const char* weightsPath, std::size_t width,
                         std::size_t height, const QualityHead& head,
                         const std::vector<QualityHead>& causeHeads,
                         const std::string& pretrainedFeatures) {
  try {
    const std::size_t count = featureCountOf(pretrainedFeatures);
    checkHead(head, count);
    for (const QualityHead& causeHead : causeHeads) {
      checkHead(causeHead, count);
    }
    GraphBuilder graph;
    auto built = buildFeatures(graph, width, height);
    const Node features = allFeatures(built, pretrainedFeatures);
    std::vector<Node> outputs = {buildHead(graph, features, head)};
    if (!causeHeads.empty()) {
      outputs.push_back(buildCauses(graph, features, causeHeads));
    }
    ov::serialize(modelOf(outputs, built.input, "image-quality"), definitionPath, weightsPath);
  } catch (const ov::Exception& error) {
    throw std::runtime_error(std::string("writeQualityNetwork: ") + error.what());
  }
}

}  // namespace vyr::tools::quality_model
