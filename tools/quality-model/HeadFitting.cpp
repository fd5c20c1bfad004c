/*
 * Fits a small network with one tanh hidden layer to target scores and evaluates the result.
 * fitHead derives ranking pairs from the raw targets, spreads the targets, measures the mean and
 * scale of the features and trains one set of Parameters per seed on the same standardised rows.
 * Each descend step runs forward, turns its logits into logitGradient and moves the weights
 * against the gradient. The trained sets are joined into a single QualityHead, which also carries
 * the standardisation and the exponent that applyHead needs to score raw features.
 */
#include "HeadFitting.hpp"

#include <cmath>
#include <random>
#include <stdexcept>

namespace vyr::tools::quality_model {

namespace {

double sigmoid(double value) { return 1.0 / (1.0 + std::exp(-value)); }

// Uniform in [-limit, limit] from the raw engine output: the standard distributions are not
// specified bit for bit across library versions, the Mersenne twister is.
double uniform(std::mt19937& generator, double limit) {
  // The divisor is the largest 32-bit output of the engine, so unit covers [0, 1] with both ends
  // included.
  const double unit = static_cast<double>(generator()) / 4294967295.0;
  return (2.0 * unit - 1.0) * limit;
}

// Stores the mean and population standard deviation of each column in the head. Needs at least one
// row, and rows as long as the first, which sets the feature count. A column holding 2 and 6 has
// mean 4 and variance 20 - 16 = 4, hence scale 2.
void standardise(const std::vector<std::vector<float>>& features, QualityHead& head) {
  const std::size_t count = features.front().size();
  head.featureMean.assign(count, 0.0F);
  head.featureScale.assign(count, 1.0F);
  for (std::size_t f = 0; f < count; ++f) {
    double sum = 0.0;
    double squares = 0.0;
    for (const auto& row : features) {
      const double value = row[f];
      sum += value;
      squares += value * value;
    }
    const double mean = sum / static_cast<double>(features.size());
    // Rounding can leave the variance of a constant column slightly off zero, even below it, so
    // the test further down compares with a small threshold instead of zero.
    const double variance = squares / static_cast<double>(features.size()) - mean * mean;
    head.featureMean[f] = static_cast<float>(mean);
    // A feature that never varies in training is left unscaled rather than divided by zero.
    head.featureScale[f] = variance > 1e-12 ? static_cast<float>(std::sqrt(variance)) : 1.0F;
  }
}

// Needs the statistics that standardise puts in the head. Reading them back as stored floats gives
// training the same rounding that applyHead sees later.
std::vector<std::vector<double>> standardised(const std::vector<std::vector<float>>& features,
                                              const QualityHead& head) {
  std::vector<std::vector<double>> rows;
  rows.reserve(features.size());
  for (const auto& row : features) {
    std::vector<double> z(row.size());
    for (std::size_t f = 0; f < row.size(); ++f) {
      z[f] = (static_cast<double>(row[f]) - static_cast<double>(head.featureMean[f])) /
             static_cast<double>(head.featureScale[f]);
    }
    rows.push_back(std::move(z));
  }
  return rows;
}

// The weights of one head in double precision; descend uses the same layout for their gradient.
struct Parameters {
  std::vector<double> hiddenWeights;  // hidden x feature
  std::vector<double> hiddenBias;
  std::vector<double> outputWeights;
  double outputBias = 0.0;
};

// The draws come in a fixed order, hidden weights before output weights, so changing it changes
// the head a seed leads to. Random weights are needed because hidden units that start equal would
// get equal gradients and stay equal. The limits shrink with the number of inputs, to 0.25 for 16
// of them, which keeps the first sums small enough for tanh not to saturate.
Parameters initialise(std::size_t featureCount, std::size_t hiddenCount, unsigned seed) {
  std::mt19937 generator(seed);
  Parameters p;
  p.hiddenWeights.resize(featureCount * hiddenCount);
  for (double& w : p.hiddenWeights) {
    w = uniform(generator, 1.0 / std::sqrt(static_cast<double>(featureCount)));
  }
  p.hiddenBias.assign(hiddenCount, 0.0);
  p.outputWeights.resize(hiddenCount);
  for (double& w : p.outputWeights) {
    w = uniform(generator, 1.0 / std::sqrt(static_cast<double>(hiddenCount)));
  }
  return p;
}

// Two copies of one photograph whose targets differ by more than this form a ranking pair.
constexpr double PAIR_MARGIN = 0.01;

struct RankingPair {
  std::size_t better;
  std::size_t worse;
};

// Compares rows within a group only, in time quadratic in the number of rows. The strict test
// holds in one direction at most, so no pair appears twice. Targets 0.9, 0.895 and 0.5 of one
// group give the pairs (0, 2) and (1, 2); the first two are too close to be ranked.
std::vector<RankingPair> rankingPairs(const std::vector<std::size_t>& groups,
                                      const std::vector<double>& targets) {
  std::vector<RankingPair> pairs;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    for (std::size_t j = 0; j < targets.size(); ++j) {
      if (groups[i] == groups[j] && targets[i] > targets[j] + PAIR_MARGIN) {
        pairs.push_back({i, j});
      }
    }
  }
  return pairs;
}

struct Forward {
  // Tanh activations by row and unit, kept because descend needs them to pass the gradient back.
  std::vector<std::vector<double>> hidden;
  std::vector<double> logits;
};

Forward forward(const Parameters& p, const std::vector<std::vector<double>>& rows) {
  const std::size_t featureCount = rows.front().size();
  const std::size_t hiddenCount = p.hiddenBias.size();
  Forward result{std::vector<std::vector<double>>(rows.size(), std::vector<double>(hiddenCount)),
                 std::vector<double>(rows.size(), p.outputBias)};
  for (std::size_t n = 0; n < rows.size(); ++n) {
    for (std::size_t h = 0; h < hiddenCount; ++h) {
      double sum = p.hiddenBias[h];
      for (std::size_t f = 0; f < featureCount; ++f) {
        sum += p.hiddenWeights[h * featureCount + f] * rows[n][f];
      }
      result.hidden[n][h] = std::tanh(sum);
      result.logits[n] += p.outputWeights[h] * result.hidden[n][h];
    }
  }
  return result;
}

// Gradient of the loss with respect to each logit: the mean squared error of the sigmoid
// output, plus a logistic ranking loss on pairs of copies of one photograph, which teaches the
// head to order degradations by strength whatever the scene.
std::vector<double> logitGradient(const Forward& state, const std::vector<double>& targets,
                                  const std::vector<RankingPair>& pairs,
                                  const HeadTraining& training) {
  std::vector<double> gradient(targets.size());
  // The 2 comes from differentiating the square, and score * (1 - score) below is the slope of the
  // sigmoid. A single row with logit 0 and target 1 gets 2 * (0.5 - 1) * 0.25 = -0.25, so descent
  // raises its logit.
  const double scale = 2.0 / static_cast<double>(targets.size());
  for (std::size_t n = 0; n < targets.size(); ++n) {
    const double score = sigmoid(state.logits[n]);
    gradient[n] = scale * (score - targets[n]) * score * (1.0 - score);
  }
  if (!pairs.empty()) {
    // Dividing by the number of pairs keeps the ranking weight independent of how many there are;
    // without pairs the whole term is skipped.
    const double pairScale = training.rankingWeight / static_cast<double>(pairs.size());
    for (const RankingPair& pair : pairs) {
      const double margin = state.logits[pair.better] - state.logits[pair.worse];
      // Derivative of log(1 + exp(-margin)). The push is half of pairScale at margin 0 and fades
      // as the better row pulls ahead.
      const double slope = pairScale * sigmoid(-margin);
      gradient[pair.better] -= slope;
      gradient[pair.worse] += slope;
    }
  }
  return gradient;
}

// One step of gradient descent on the whole training set.
void descend(Parameters& p, const std::vector<std::vector<double>>& rows,
             const std::vector<double>& targets, const std::vector<RankingPair>& pairs,
             const HeadTraining& training) {
  const std::size_t featureCount = rows.front().size();
  const std::size_t hiddenCount = p.hiddenBias.size();
  // The forward pass and the whole gradient use the weights from before the step; no weight may
  // change until both are complete.
  const Forward state = forward(p, rows);
  const std::vector<double> dLogits = logitGradient(state, targets, pairs, training);
  Parameters gradient;
  gradient.hiddenWeights.assign(p.hiddenWeights.size(), 0.0);
  gradient.hiddenBias.assign(hiddenCount, 0.0);
  gradient.outputWeights.assign(hiddenCount, 0.0);
  for (std::size_t n = 0; n < rows.size(); ++n) {
    gradient.outputBias += dLogits[n];
    for (std::size_t h = 0; h < hiddenCount; ++h) {
      const double hidden = state.hidden[n][h];
      gradient.outputWeights[h] += dLogits[n] * hidden;
      // Chain rule through the unit: 1 - hidden * hidden is the slope of tanh at its output.
      const double dHidden = dLogits[n] * p.outputWeights[h] * (1.0 - hidden * hidden);
      gradient.hiddenBias[h] += dHidden;
      for (std::size_t f = 0; f < featureCount; ++f) {
        gradient.hiddenWeights[h * featureCount + f] += dHidden * rows[n][f];
      }
    }
  }
  const double rate = training.learningRate;
  // Weight decay adds the derivative of weightDecay * w * w to the weights; the biases are left
  // out of it.
  for (std::size_t i = 0; i < p.hiddenWeights.size(); ++i) {
    p.hiddenWeights[i] -=
        rate * (gradient.hiddenWeights[i] + 2.0 * training.weightDecay * p.hiddenWeights[i]);
  }
  for (std::size_t h = 0; h < hiddenCount; ++h) {
    p.hiddenBias[h] -= rate * gradient.hiddenBias[h];
    p.outputWeights[h] -=
        rate * (gradient.outputWeights[h] + 2.0 * training.weightDecay * p.outputWeights[h]);
  }
  p.outputBias -= rate * gradient.outputBias;
}

void appendFloats(std::vector<float>& to, const std::vector<double>& values, double factor) {
  for (const double value : values) {
    to.push_back(static_cast<float>(factor * value));
  }
}

}  // namespace

QualityHead fitHead(const std::vector<std::vector<float>>& features,
                    const std::vector<double>& targets, const std::vector<std::size_t>& groups,
                    const HeadTraining& training) {
  if (features.empty() || features.size() != targets.size() || features.size() != groups.size()) {
    throw std::invalid_argument("fitHead: one target and one group per feature vector are needed");
  }
  if (training.seedCount == 0) {
    throw std::invalid_argument("fitHead: at least one seed is needed");
  }
  // Written as a negated comparison so that NaN is rejected too, as in the check of the targets
  // below.
  if (!(training.targetExponent > 0.0)) {
    throw std::invalid_argument("fitHead: the target exponent must be positive");
  }
  // The pairs come from the targets themselves, so that their margin keeps its meaning.
  const auto pairs = rankingPairs(groups, targets);
  std::vector<double> spread;
  spread.reserve(targets.size());
  for (const double target : targets) {
    if (!(target >= 0.0 && target <= 1.0)) {
      throw std::invalid_argument("fitHead: targets must lie in [0, 1]");
    }
    // With exponent 0.5, targets 0.96 and 0.99 become 0.8 and 0.9, so a gap of 0.03 grows to 0.1.
    spread.push_back(1.0 - std::pow(1.0 - target, training.targetExponent));
  }
  QualityHead head;
  // The inverse exponent: for 0.5 it is 2, and applyHead turns 0.9 back into 1 - 0.1 * 0.1 = 0.99.
  head.scoreExponent = static_cast<float>(1.0 / training.targetExponent);
  head.hiddenCount = training.hiddenCount * training.seedCount;
  standardise(features, head);
  const auto rows = standardised(features, head);
  // The mean of the heads' logits is one head whose hidden layer holds all their units side by
  // side, with every output weight and the output bias divided by the number of heads.
  const double share = 1.0 / static_cast<double>(training.seedCount);
  double outputBias = 0.0;
  for (std::size_t s = 0; s < training.seedCount; ++s) {
    Parameters p = initialise(rows.front().size(), training.hiddenCount,
                              training.seed + static_cast<unsigned>(s));
    for (std::size_t i = 0; i < training.iterations; ++i) {
      descend(p, rows, spread, pairs, training);
    }
    // Weights are stored unit by unit, so appending a head's block adds whole units and keeps the
    // index h * count + f valid in the merged head.
    appendFloats(head.hiddenWeights, p.hiddenWeights, 1.0);
    appendFloats(head.hiddenBias, p.hiddenBias, 1.0);
    appendFloats(head.outputWeights, p.outputWeights, share);
    outputBias += share * p.outputBias;
  }
  head.outputBias = static_cast<float>(outputBias);
  return head;
}

// Takes raw features, as many and in the same order as in the fit, since their count is also the
// stride into the hidden weights.
double applyHead(const QualityHead& head, const std::vector<float>& features) {
  const std::size_t count = features.size();
  double logit = head.outputBias;
  for (std::size_t h = 0; h < head.hiddenCount; ++h) {
    double sum = head.hiddenBias[h];
    for (std::size_t f = 0; f < count; ++f) {
      const double standardised =
          (static_cast<double>(features[f]) - static_cast<double>(head.featureMean[f])) /
          static_cast<double>(head.featureScale[f]);
      sum += static_cast<double>(head.hiddenWeights[h * count + f]) * standardised;
    }
    logit += static_cast<double>(head.outputWeights[h]) * std::tanh(sum);
  }
  // Undoes the spread of the targets, so the score is on their original scale.
  return 1.0 - std::pow(1.0 - sigmoid(logit), static_cast<double>(head.scoreExponent));
}

}  // namespace vyr::tools::quality_model
