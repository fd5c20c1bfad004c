/*
 * Builds the image-quality network as an OpenVINO graph, writes it as IR and runs such networks on
 * the CPU. Both paths start from buildFeatures: NetworkRunner::features compiles that part alone,
 * while writeQualityNetwork checks the heads, appends the features of a pretrained network if one
 * is given, and puts the score and cause heads on top before serialising. A runner comes from one
 * of two factories, which compile a model into its Engine; run then sends each image through that
 * engine's single inference request.
 */
#include "QualityNetworkGraph.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>
#include <openvino/runtime/intel_cpu/properties.hpp>

#include "FeatureGraph.hpp"

namespace vyr::tools::quality_model {

namespace {

using namespace ov::opset13;

constexpr const char* OUTPUT_NAME = "quality";
// ReportedCauses.cpp writes this same name into the cause list as the layer that holds the
// strengths, so the two must change together.
constexpr const char* CAUSES_NAME = "causes";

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
      // Each featureScale value must be non-zero, since it divides the weights here.
      const double w = static_cast<double>(head.hiddenWeights[h * count + f]) /
                       static_cast<double>(head.featureScale[f]);
      // Transposed on the way: the head stores hidden x feature, but the features are a row vector
      // multiplied from the left, which needs feature x hidden. With 3 features and 2 hidden
      // units, the weight of unit 1 for feature 0 is read at 3 and written at 1.
      weights[f * head.hiddenCount + h] = static_cast<float>(w);
      // Uses the unrounded w, so the bias is summed in double and rounded to float only once,
      // after the last feature.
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

// An exponent of 1 leaves the sigmoid as it is; with 2, a sigmoid of 0.5 becomes 1 - 0.5^2 = 0.75.
// The last subtraction carries the output's name, from which modelOf derives the name of the
// result.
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

// The order of `outputs` becomes the order of the model's outputs, and so the order in which
// NetworkRunner::run joins their values.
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

// Must pass before buildSigmoidHead, which indexes these vectors without bounds checks. For 4
// features and 3 hidden units, hiddenWeights must hold 12 values, featureMean and featureScale 4
// each, hiddenBias and outputWeights 3 each.
void checkHead(const QualityHead& head, std::size_t count) {
  if (head.hiddenCount == 0 || head.featureMean.size() != count ||
      head.featureScale.size() != count || head.hiddenWeights.size() != count * head.hiddenCount ||
      head.hiddenBias.size() != head.hiddenCount || head.outputWeights.size() != head.hiddenCount) {
    throw std::invalid_argument("writeQualityNetwork: head sizes do not match the features");
  }
  // Written as a negated comparison so that NaN is refused too.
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
  // The value that feeds the pretrained network's first result, taken without the result node
  // itself, so that it can be an input of the Concat below.
  const Node extra = pretrained->get_results().at(0)->input_value(0);
  // Moves every consumer of the pretrained network's parameter to this network's input. Without it
  // the joined graph would depend on a second parameter that modelOf does not list.
  parameter->output(0).replace(built.input->output(0));
  // The order must match the one the heads were fitted on: SampleCollector::add also appends the
  // pretrained values after the network's own.
  auto all = std::make_shared<Concat>(ov::OutputVector{built.features, extra}, 1);
  all->set_friendly_name("features/with_pretrained");
  return all;
}

// Length of the vector that allFeatures yields, known before any graph is built. A pretrained
// output of shape (1, 128) adds 128.
std::size_t featureCountOf(const std::string& pretrainedFeatures) {
  if (pretrainedFeatures.empty()) {
    return FEATURE_COUNT;
  }
  ov::Core core;
  return FEATURE_COUNT + ov::shape_size(core.read_model(pretrainedFeatures)->output(0).get_shape());
}

}  // namespace

// Counts the network's own features only; a head fitted with pretrained features needs
// correspondingly more means, scales and weights.
std::size_t featureCount() { return FEATURE_COUNT; }

// Members are destroyed in reverse order, so the request goes before the compiled model and the
// core it came from.
struct NetworkRunner::Engine {
  ov::Core core;
  ov::CompiledModel compiled;
  ov::InferRequest request;
  ov::Shape inputShape;
  std::size_t outputCount = 0;

  // Has to run before the request is used. The input shape must be static, because get_shape
  // throws for a dynamic one and run compares image sizes with it.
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

// Defined here because unique_ptr can delete an Engine only where that type is complete.
NetworkRunner::~NetworkRunner() = default;

std::unique_ptr<NetworkRunner> NetworkRunner::features(std::size_t width, std::size_t height) {
  // Plain new, since make_unique cannot reach the private constructor.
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

// Reuses the same input and output tensors on every call, so one runner must not be shared between
// threads; each SampleCollector owns its runners. For a network from writeQualityNetwork, value 0
// is the score and the cause strengths follow.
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
      // Copied out because the next inference reuses the output tensors.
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
    // All heads are checked before anything is built or written. The std::invalid_argument of a
    // misfit passes the catch below unchanged, as it is no ov::Exception.
    const std::size_t count = featureCountOf(pretrainedFeatures);
    checkHead(head, count);
    for (const QualityHead& causeHead : causeHeads) {
      checkHead(causeHead, count);
    }
    GraphBuilder graph;
    auto built = buildFeatures(graph, width, height);
    const Node features = allFeatures(built, pretrainedFeatures);
    std::vector<Node> outputs = {buildHead(graph, features, head)};
    // A Concat needs at least one input, so without cause heads the network has the score as its
    // only output.
    if (!causeHeads.empty()) {
      outputs.push_back(buildCauses(graph, features, causeHeads));
    }
    ov::serialize(modelOf(outputs, built.input, "image-quality"), definitionPath, weightsPath);
  } catch (const ov::Exception& error) {
    throw std::runtime_error(std::string("writeQualityNetwork: ") + error.what());
  }
}

}  // namespace vyr::tools::quality_model
