package com.baomidou.mybatisplus.core.metadata;

import java.util.List;

public interface IPage<T> {
    List<T> getRecords();

    long getTotal();
}
