import { deliveryTests } from "./delivery_tests.mjs";

deliveryTests("chromium");
