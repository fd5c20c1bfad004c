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
  const double unit = static_cast<double>(generator()) / 4294967295.0;
  return (2.0 * unit - 1.0) * limit;
}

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
    const double variance = squares / static_cast<double>(features.size()) - mean * mean;
    head.featureMean[f] = static_cast<float>(mean);
    // A feature that never varies in training is left unscaled rather than divided by zero.
    head.featureScale[f] = variance > 1e-12 ? static_cast<float>(std::sqrt(variance)) : 1.0F;
  }
}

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

struct Parameters {
  std::vector<double> hiddenWeights;  // hidden x feature
  std::vector<double> hiddenBias;
  std::vector<double> outputWeights;
  double outputBias = 0.0;
};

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

// One step of gradient descent on the whole training set.
void descend(Parameters& p, const std::vector<std::vector<double>>& rows,
             const std::vector<double>& targets, const HeadTraining& training) {
  const std::size_t featureCount = rows.front().size();
  const std::size_t hiddenCount = p.hiddenBias.size();
  Parameters gradient;
  gradient.hiddenWeights.assign(p.hiddenWeights.size(), 0.0);
  gradient.hiddenBias.assign(hiddenCount, 0.0);
  gradient.outputWeights.assign(hiddenCount, 0.0);
  std::vector<double> hidden(hiddenCount);
  const double scale = 2.0 / static_cast<double>(rows.size());
  for (std::size_t n = 0; n < rows.size(); ++n) {
    double logit = p.outputBias;
    for (std::size_t h = 0; h < hiddenCount; ++h) {
      double sum = p.hiddenBias[h];
      for (std::size_t f = 0; f < featureCount; ++f) {
        sum += p.hiddenWeights[h * featureCount + f] * rows[n][f];
      }
      hidden[h] = std::tanh(sum);
      logit += p.outputWeights[h] * hidden[h];
    }
    const double score = sigmoid(logit);
    const double dLogit = scale * (score - targets[n]) * score * (1.0 - score);
    gradient.outputBias += dLogit;
    for (std::size_t h = 0; h < hiddenCount; ++h) {
      gradient.outputWeights[h] += dLogit * hidden[h];
      const double dHidden = dLogit * p.outputWeights[h] * (1.0 - hidden[h] * hidden[h]);
      gradient.hiddenBias[h] += dHidden;
      for (std::size_t f = 0; f < featureCount; ++f) {
        gradient.hiddenWeights[h * featureCount + f] += dHidden * rows[n][f];
      }
    }
  }
  const double rate = training.learningRate;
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

std::vector<float> toFloats(const std::vector<double>& values) {
  return std::vector<float>(values.begin(), values.end());
}

}  // namespace

QualityHead fitHead(const std::vector<std::vector<float>>& features,
                    const std::vector<double>& targets, const HeadTraining& training) {
  if (features.empty() || features.size() != targets.size()) {
    throw std::invalid_argument("fitHead: one target per feature vector is needed");
  }
  QualityHead head;
  head.hiddenCount = training.hiddenCount;
  standardise(features, head);
  const auto rows = standardised(features, head);
  Parameters p = initialise(rows.front().size(), training.hiddenCount, training.seed);
  for (std::size_t i = 0; i < training.iterations; ++i) {
    descend(p, rows, targets, training);
  }
  head.hiddenWeights = toFloats(p.hiddenWeights);
  head.hiddenBias = toFloats(p.hiddenBias);
  head.outputWeights = toFloats(p.outputWeights);
  head.outputBias = static_cast<float>(p.outputBias);
  return head;
}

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
  return sigmoid(logit);
}

}  // namespace vyr::tools::quality_model
