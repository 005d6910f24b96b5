# For a product to inherit: the library, the device's catalog and the policy fragments.
#
#   ZAN_GT_CATALOG := mydevice-whitelistedapps.xml
#   $(call inherit-product, vendor/<maker>/libzan-gt/zan-gt.mk)
#
# ZAN_GT_CATALOG names the device's own prebuilt_etc module for its catalog (docs/device.md); the
# example device's, zan-gt-example-whitelistedapps.xml, only for trying the library out.
ZAN_GT_DIR := $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
$(if $(ZAN_GT_CATALOG),,$(error ZAN_GT_CATALOG: name the device's catalog module before inheriting $(ZAN_GT_DIR)/zan-gt.mk))

PRODUCT_PACKAGES += libzan-gt $(ZAN_GT_CATALOG)

# The library reads its catalog from /system/etc alone; a product held to artifact path
# requirements lets that one file onto the system partition. The library is on system_ext.
PRODUCT_ARTIFACT_PATH_REQUIREMENT_ALLOWED_LIST += system/etc/whitelistedapps.xml

SYSTEM_EXT_PUBLIC_SEPOLICY_DIRS += $(ZAN_GT_DIR)/sepolicy/public
SYSTEM_EXT_PRIVATE_SEPOLICY_DIRS += $(ZAN_GT_DIR)/sepolicy/private
