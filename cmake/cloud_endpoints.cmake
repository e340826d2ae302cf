# The built-in addresses of the product's cloud: the one place they are set. Each is empty by
# default, and a program built without them reaches no service (every cloud call then answers
# that its endpoint was not included in this build). A release build (CMAKE_BUILD_TYPE
# Release) refuses to configure with an empty value, or with one naming a loopback or private
# host. Nothing at run time (no environment variable, no setting) changes them.
#
#   VNT_CLOUD_API_ORIGIN     "https://" and the API host, no path
#   VNT_CLOUD_DOMAIN         the domain whose hosts may serve the device sign-in page
#   VNT_CLOUD_SITE_HOST      host of the product's site
#   VNT_CLOUD_WEB_APP_HOST   host of the web application
#   VNT_CLOUD_MAIN_DOMAIN    the main domain of the product's pages
# Also run as a script (cmake -D... -P cmake/cloud_endpoints.cmake) by its tests.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

set(VNT_CLOUD_API_ORIGIN "" CACHE STRING "Origin of the cloud API (https://host)")
set(VNT_CLOUD_DOMAIN "" CACHE STRING "Domain of the cloud's own hosts")
set(VNT_CLOUD_SITE_HOST "" CACHE STRING "Host of the product's site")
set(VNT_CLOUD_WEB_APP_HOST "" CACHE STRING "Host of the product's web application")
set(VNT_CLOUD_MAIN_DOMAIN "" CACHE STRING "Main domain of the product's pages")

# Fails configuring when `host` names a loopback, private, link-local or unqualified host.
function(vnt_cloud_refuse_local_host name host)
  string(TOLOWER "${host}" lowered)
  if(lowered MATCHES "^(localhost|.*\\.localhost|.*\\.local|127\\..*|10\\..*|192\\.168\\..*|169\\.254\\..*|172\\.(1[6-9]|2[0-9]|3[01])\\..*|0\\..*|\\[.*\\]|[0-9]+)$"
     OR NOT lowered MATCHES "\\.")
    message(FATAL_ERROR "${name} \"${host}\" names a loopback, private or unqualified host; "
                        "a release build only talks to the product's public cloud")
  endif()
endfunction()

foreach(name VNT_CLOUD_API_ORIGIN VNT_CLOUD_DOMAIN VNT_CLOUD_SITE_HOST VNT_CLOUD_WEB_APP_HOST
             VNT_CLOUD_MAIN_DOMAIN)
  # The values are compiled in as C string literals: only URL characters, nothing to escape.
  if(NOT "${${name}}" STREQUAL "" AND NOT "${${name}}" MATCHES "^[A-Za-z0-9.:/-]+$")
    message(FATAL_ERROR "${name} \"${${name}}\" holds a character no host or origin has")
  endif()
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    if("${${name}}" STREQUAL "")
      message(FATAL_ERROR "${name} is empty: a release build needs every cloud endpoint "
                          "(see cmake/cloud_endpoints.cmake)")
    endif()
    set(host "${${name}}")
    if(name STREQUAL "VNT_CLOUD_API_ORIGIN")
      if(NOT host MATCHES "^https://[^/]+$")
        message(FATAL_ERROR "VNT_CLOUD_API_ORIGIN \"${host}\" must be https:// and a host")
      endif()
      string(REGEX REPLACE "^https://" "" host "${host}")
      string(REGEX REPLACE ":[0-9]+$" "" host "${host}")
    elseif(host MATCHES "[/:]")
      message(FATAL_ERROR "${name} \"${host}\" must be a bare host name")
    endif()
    vnt_cloud_refuse_local_host(${name} "${host}")
  endif()
endforeach()
