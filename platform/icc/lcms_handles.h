/*
 * Ties Little CMS objects to unique_ptr, so that leaving a scope by any path releases them through
 * the matching library call. Profiles, transforms and CIECAM02 models are plain void pointers to
 * the library; their separate deleter types stop one handle from being moved into another kind.
 */
#pragma once

#include <memory>

#include <lcms2.h>

// Owners for the Little CMS objects the colour code holds; each deleter is harmless on null.
struct LcmsProfileCloser {
  void operator()(void* profile) const noexcept {
    if (profile != nullptr) cmsCloseProfile(profile);
  }
};
using LcmsProfileHandle = std::unique_ptr<void, LcmsProfileCloser>;

struct LcmsTransformDeleter {
  void operator()(void* transform) const noexcept {
    if (transform != nullptr) cmsDeleteTransform(transform);
  }
};
using LcmsTransformHandle = std::unique_ptr<void, LcmsTransformDeleter>;

// A context must outlive the objects created in it, so declare its handle before theirs.
struct LcmsContextDeleter {
  void operator()(cmsContext context) const noexcept {
    if (context != nullptr) cmsDeleteContext(context);
  }
};
using LcmsContextHandle = std::unique_ptr<std::remove_pointer_t<cmsContext>, LcmsContextDeleter>;

// Wrap only curves the caller owns; one returned by cmsReadTag belongs to its profile and would be
// freed twice.
struct LcmsToneCurveDeleter {
  void operator()(cmsToneCurve* curve) const noexcept {
    if (curve != nullptr) cmsFreeToneCurve(curve);
  }
};
using LcmsToneCurveHandle = std::unique_ptr<cmsToneCurve, LcmsToneCurveDeleter>;

struct LcmsMluDeleter {
  void operator()(cmsMLU* mlu) const noexcept {
    if (mlu != nullptr) cmsMLUfree(mlu);
  }
};
using LcmsMluHandle = std::unique_ptr<cmsMLU, LcmsMluDeleter>;

// Freeing a pipeline also frees the stages inserted in it.
struct LcmsPipelineDeleter {
  void operator()(cmsPipeline* pipeline) const noexcept {
    if (pipeline != nullptr) cmsPipelineFree(pipeline);
  }
};
using LcmsPipelineHandle = std::unique_ptr<cmsPipeline, LcmsPipelineDeleter>;

struct LcmsCiecam02Deleter {
  void operator()(void* model) const noexcept {
    if (model != nullptr) cmsCIECAM02Done(model);
  }
};
using LcmsCiecam02Handle = std::unique_ptr<void, LcmsCiecam02Deleter>;
