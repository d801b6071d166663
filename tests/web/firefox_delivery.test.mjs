import { deliveryTests } from "./delivery_tests.mjs";

deliveryTests("firefox");
