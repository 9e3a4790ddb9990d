// Model: the one seam through which the pipeline runs a network. ModelRunner implements it
// over the MNN interface; tests substitute fakes.
#pragma once

#include "common/nd_array.hpp"
#include "common/result.hpp"
#include "ocr/error.hpp"

namespace vorx {

class Model {
public:
    virtual ~Model() = default;
    // Runs the network on a float NCHW input (taken over) and returns its first output.
    virtual Result<NdArray, OcrError> run(NdArray input) = 0;
};

} // namespace vorx
